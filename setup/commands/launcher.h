#pragma once
#include "commands/command_record.h"
#include <functional>
#include <memory>
#include <string>

class CInstallEnv;
class CUiPort;

// Starts programs, documents, folders and web addresses for the launching
// commands; disables the wizard while a waited-for program runs.
//
// Used on the wizard thread. Each waited-for program gets a thread of its
// own that holds everything it needs by value (the process and the
// bring-to-front flag) and reaches the wizard only through a link that the
// destructor cuts, so a launcher may go while its programs still run. A
// cancel of the run (machine/cancel.h) stops a waited-for program and ends
// its wait; programs nobody waits for go on.
class CLauncher {
public:
    CLauncher(CInstallEnv& env, CUiPort& ui);
    ~CLauncher();                       // joins/detaches waiting threads safely
    CLauncher(const CLauncher&) = delete;
    CLauncher& operator=(const CLauncher&) = delete;

    // Silent runs show no message box and never disable the wizard.
    void SetSilent(bool silent);
    // Printer names for CT_DIAGNOSIS until the printer list exists:
    // the default printer record's name and the first found printer's name.
    void SetPrinterNames(std::function<std::string()> defaultPrinterName,
                         std::function<std::string()> firstFoundPrinterName);

    bool ExeFileNoWait(const CommandRecord& record);                    // CT_EXE_FILE_NOWAIT
    bool ExeFileWait(const CommandRecord& record, bool bringToFront);   // CT_EXE_FILE_WAIT (true) / CT_EXE_FILE_ACTIVE (false)
    bool StartProgram(const CommandRecord& record);                     // CT_EXE_AND_TERMINATE's start: true when started
    bool OpenFile(const CommandRecord& record);                         // CT_OPEN_FILE_NOWAIT / CT_OPEN_FILE_WAIT
    bool OpenUrl(const CommandRecord& record);                          // CT_OPEN_URL
    bool OpenBrowse(const CommandRecord& record);                       // CT_OPEN_BROWSE
    bool OpenManual(const CommandRecord& record);                       // CT_OPEN_MANUAL
    bool Diagnosis(const CommandRecord& record);                        // CT_DIAGNOSIS
    bool RefreshSystem(const CommandRecord& record);                    // CT_REFRESH_SYSTEM
    bool RemoveHardwareDialog(const CommandRecord& record);             // CT_RMHW_DLG
private:
    struct State;
    std::unique_ptr<State> state_;
};
