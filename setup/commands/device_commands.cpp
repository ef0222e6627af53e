// The handlers for test pages, plug-and-play dialogs, stale device entries
// and the objects of the current page.
#include "commands/cmd_operator.h"

#include "commands/command_line.h"
#include "env/install_env.h"
#include "machine/directories.h"
#include "machine/files.h"
#include "profile/text.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

#include <cstdio>
#include <vector>

namespace {

// The helper's answer when it could not print: the system page follows.
constexpr int32_t kNotPrinted = -1;

// Joins the two texts with no separator, so "Maker" and "X1" give "MakerX1". StartPreventPnP and
// EndPreventPnP both build their argument here and so pass the same text while the model is
// unchanged.
std::string ManufacturerModel(const CInstallEnv& env)
{
    return env.Model().manufacturer + env.Model().model;
}

}  // namespace

// Only kNotPrinted leads to the system page; any other answer from the bridge counts as handled.
// The command succeeds even when the system page fails too, so a missing test page does not fail
// the command.
bool CCmdOperator::PrintTestPage(const CommandRecord& record)
{
    const auto& p = record.params;
    if (env_.Bridge().PrintTestPage(p[0], p[1], p[2], env_.Bridge().ResourceLibraryPath(), p[3]) ==
        kNotPrinted)
        PrintSystemTestPage(p[0]);
    return true;
}

bool CCmdOperator::PrintMetaTestPage(const CommandRecord& record)
{
    if (env_.Bridge().MetaTestPage(record.params[0], record.params[1]) == kNotPrinted)
        PrintSystemTestPage(record.params[0]);
    return true;
}

bool CCmdOperator::PrintPrnTestPage(const CommandRecord& record)
{
    if (env_.Bridge().PrintPrnFile(record.params[0], record.params[1]) == kNotPrinted)
        PrintSystemTestPage(record.params[0]);
    return true;
}

// An empty name is replaced by the installing key's Default_Printer value. If there is no such key
// or the read fails, the name stays empty and is still handed on.
bool CCmdOperator::PrintSystemTestPage(const std::string& printer)
{
    std::string name = printer;
    if (name.empty() && !InstallingKey().empty()) {
        std::vector<char> text(4096, '\0');
        if (CRegistry::GetValue(InstallingKey().c_str(), "Default_Printer", text.data(),
                                HKEY_LOCAL_MACHINE, static_cast<uint32_t>(text.size())) == 0)
            name = text.data();
    }
    return testPage_->Print(name);
}

bool CSpoolFolderTestPage::Print(const std::string& printer)
{
    const std::string spool = "C:\\Windows\\System32\\spool";
    machine::CreateOneDirectory(spool);
    machine::CreateOneDirectory(kFolder);
    // A number whose file cannot be created is skipped: with TESTPAGE_0001.txt taken, the page
    // becomes TESTPAGE_0002.txt. Once a file is created, a failed write ends the search with
    // false.
    for (unsigned n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "\\TESTPAGE_%04u.txt", n);
        const std::string path = kFolder + std::string(name);
        if (machine::CreateNewFile(path) != 0)
            continue;
        return machine::ReplaceFileContent(path, "Printer=" + printer + "\r\n") == 0;
    }
    return false;
}

bool CCmdOperator::StartPreventPnP(const CommandRecord&)
{
    env_.Bridge().StartPreventPnP(ManufacturerModel(env_));
    return true;
}

bool CCmdOperator::EndPreventPnP(const CommandRecord&)
{
    env_.Bridge().EndPreventPnP(ManufacturerModel(env_));
    return true;
}

bool CCmdOperator::RemoveDevice(const CommandRecord&)
{
    env_.Bridge().RemoveUnknownDev(ManufacturerModel(env_), env_.Model().vidPid);
    return true;
}

bool CCmdOperator::OpenTestPage(const CommandRecord& record)
{
    // CheckDevice runs first, and printerInstalled counts only when it succeeds.
    const bool installedForDevice =
        env_.Paths().CheckDevice(false) && env_.Paths().printerInstalled;
    // The second page is used only when it is named and the printer is not installed for the
    // device.
    const std::string& page = installedForDevice || record.params[1].empty() ? record.params[0]
                                                                             : record.params[1];
    PostCommand("CT_OPEN_DLG", page.c_str());
    return true;
}

bool CCmdOperator::ShowToggle(const CommandRecord& record)
{
    std::vector<std::string> names;
    const std::string& list = record.params[0];
    for (const std::string& piece : command_text::SplitPieces(list, ",", list.size())) {
        // Blanks and quotes go from both ends and empty pieces are dropped, so the list "A", ,B
        // yields A and B.
        const std::string_view name = profile_text::Trim(piece, " \t\"", " \t\"");
        if (!name.empty())
            names.emplace_back(name);
    }
    // Unlike the other handlers here, this one passes on the result of its call.
    return ui_.ToggleObjects(names);
}
