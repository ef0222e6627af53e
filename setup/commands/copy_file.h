// The file copy and delete engine behind CT_COPY_FILE and CT_DELETE_FILE,
// held by the command interpreter for the whole run.
#pragma once

#include "commands/command_record.h"

#include <memory>

class CInstallEnv;
class CUiPort;

class CCopyFile {
public:
    CCopyFile(CInstallEnv& env, CUiPort& ui);
    ~CCopyFile();
    CCopyFile(const CCopyFile&) = delete;
    CCopyFile& operator=(const CCopyFile&) = delete;

    // Param1 names a copy or delete section of the command file.
    bool CopyFileCommand(const CommandRecord& record);    // CT_COPY_FILE
    bool DeleteFileCommand(const CommandRecord& record);  // CT_DELETE_FILE

private:
    struct State;
    std::unique_ptr<State> state_;
};
