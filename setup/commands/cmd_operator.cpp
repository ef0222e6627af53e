/*
 * Runs the setup's commands, each a type with five text parameters. Direct calls, text lines, the
 * lines of a profile section and posted records all go through Dispatch, which looks up the type's
 * handler in a table. Posted records wait in a queue under a mutex, announced by a message to the
 * wizard, until they are taken one by one. A list of running sections, kept per thread, stops a
 * section from being entered again while it runs.
 */
#include "commands/cmd_operator.h"

#include "commands/command_line.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "profile/text.h"
#include "registry/registry.h"
#include "ui/ui_port.h"

#include <algorithm>
#include <vector>

namespace {

// The command sections running on this thread, innermost last: a section
// that is already among them would call itself without end.
thread_local std::vector<std::string> runningSections;

// Keeps the name listed exactly as long as the object lives, also when the section is left by an
// exception. It cannot be copied, since a second destructor would remove another section's name.
class RunningSection {
public:
    explicit RunningSection(const std::string& name) { runningSections.push_back(name); }
    ~RunningSection() { runningSections.pop_back(); }
    RunningSection(const RunningSection&) = delete;
    RunningSection& operator=(const RunningSection&) = delete;

    static bool IsRunning(const std::string& name)
    {
        return std::any_of(runningSections.begin(), runningSections.end(),
                           [&name](const std::string& running) {
                               return profile_text::EqualNoCase(running, name);
                           });
    }
};

// Null pointers become empty fields, so the handlers never have to test a parameter for null.
CommandRecord MakeRecord(const char* type, const char* param1, const char* param2,
                         const char* param3, const char* param4, const char* param5)
{
    CommandRecord record;
    record.type = CommandRecord::Field(type ? type : "");
    const char* params[CommandRecord::kParamCount] = {param1, param2, param3, param4, param5};
    for (size_t i = 0; i < CommandRecord::kParamCount; ++i)
        record.params[i] = CommandRecord::Field(params[i] ? params[i] : "");
    return record;
}

}  // namespace

// The records and the test page start out pointing at members of this object, so both pointers are
// usable from the start.
CCmdOperator::CCmdOperator(CInstallEnv& env, CUiPort& ui)
    : env_(env),
      ui_(ui),
      noRecords_(env.Log()),
      records_(&noRecords_),
      testPage_(&spoolTestPage_),
      launcher_(env, ui),
      copyFile_(env),
      remote_(env, ui)
{
}

CCmdOperator::~CCmdOperator() = default;

// The launcher holds a setting of its own, so the two are changed together. Here the flag also
// makes PostCommand drop its records.
void CCmdOperator::SetSilent(bool silent)
{
    silent_ = silent;
    launcher_.SetSilent(silent);
}

// A null record gives false, but a type that is not in the table is logged and gives true, because
// only a handler changes the result. The type is put in upper case before the search, so a table
// name must be in upper case to be found.
bool CCmdOperator::Dispatch(const CommandRecord* record)
{
    ui_.BeginWaitCursor();
    if (!record) {
        ui_.EndWaitCursor();
        return false;
    }
    // The handler works on a copy, so a change to the caller's record while the command runs does
    // not reach it.
    const CommandRecord command = *record;
    const std::string type = UpperCase(command.type);
    env_.Log().Write("Call Command : Type = %s, Param1=%s,Param2=%s,Param3=%s,Param4=%s,Param5=%s",
                     command.type.c_str(), command.params[0].c_str(), command.params[1].c_str(),
                     command.params[2].c_str(), command.params[3].c_str(),
                     command.params[4].c_str());
    bool result = true;
    for (const Command* entry = kCommands; entry->name; ++entry)
        if (type == entry->name) {
            result = (this->*entry->handler)(command);
            break;
        }
    ui_.EndWaitCursor();
    return result;
}

bool CCmdOperator::RunCommand(const char* type, const char* param1, const char* param2,
                              const char* param3, const char* param4, const char* param5)
{
    if (!type || !*type)
        return false;
    const CommandRecord record = MakeRecord(type, param1, param2, param3, param4, param5);
    return Dispatch(record);
}

void CCmdOperator::PostCommand(const char* type, const char* param1, const char* param2,
                               const char* param3, const char* param4, const char* param5)
{
    PostCommand(MakeRecord(type, param1, param2, param3, param4, param5), kWmWizardRunCommand);
}

void CCmdOperator::PostCommand(const CommandRecord& record, uint32_t message)
{
    if (silent_)
        return;
    {
        // The lock ends before the message is posted, so the record is already queued and the
        // mutex free when the wizard hears of it.
        std::lock_guard<std::mutex> lock(postedMutex_);
        posted_.push_back(record);
    }
    // The message only says that a record waits; the queue keeps the order.
    ui_.PostToWizard(message, 1, {});
}

bool CCmdOperator::TakePostedCommand(CommandRecord& record)
{
    std::lock_guard<std::mutex> lock(postedMutex_);
    if (posted_.empty())
        return false;
    record = std::move(posted_.front());
    posted_.pop_front();
    return true;
}

// The queue's lock is released before the command runs, so a command may itself post another.
// False means either an empty queue or a command that failed.
bool CCmdOperator::RunPostedCommand()
{
    CommandRecord record;
    return TakePostedCommand(record) && Dispatch(record);
}

// The configure file is asked first, and the command file only when the first gives no list; the
// two are not merged. Once a list is found the result is true, whatever its lines return.
bool CCmdOperator::RunCommandSection(const CommandRecord& record)
{
    const std::string& section = record.params[0];
    if (section.empty())
        return false;
    // If A runs B and B names A again, the inner A is logged and refused, while the remaining
    // lines of B and A still run.
    if (RunningSection::IsRunning(section)) {
        env_.Log().Write("Command section (%s) calls itself", section.c_str());
        return false;
    }
    std::vector<std::string> lines;
    if (!env_.ConfigureProfile().GetKeyList(section.c_str(), lines) &&
        !env_.CommandProfile().GetKeyList(section.c_str(), lines))
        return false;
    // Needs its name: an unnamed temporary would be destroyed at once, and the lines would run
    // without the guard.
    const RunningSection running(section);
    for (const std::string& line : lines)
        RunCommandLine(line);
    return true;
}

bool CCmdOperator::RunCommandLine(const std::string& line)
{
    return Dispatch(command_text::ParseCommandLine(line));
}

// Text that is not a command line is taken as the target of CT_OPEN_DLG.
bool CCmdOperator::RunTextCommand(const std::string& target)
{
    if (command_text::IsCommandLine(target))
        return RunCommandLine(target);
    return RunCommand("CT_OPEN_DLG", target.c_str());
}

// An END_CMD in the start section replaces the choice by Setup_Type. Without it, and with no
// recorded type to read, no end command runs.
void CCmdOperator::RunEndCommands()
{
    std::string endSection;
    if (!startSection_.empty() &&
        env_.ConfigureProfile().GetString(startSection_.c_str(), "END_CMD", endSection)) {
        RunCommand("CT_COMMAND", endSection.c_str());
        return;
    }
    uint32_t setupType = 0;
    if (InstallingKey().empty() ||
        CRegistry::GetValue(InstallingKey().c_str(), "Setup_Type", &setupType, HKEY_LOCAL_MACHINE,
                            sizeof setupType) != 0)
        return;
    switch (setupType) {
    case 1:
        RunCommand("CT_COMMAND", "INST_END_CMD");
        break;
    case 2:
        // The end commands of a removal wait until no installed item is left, so a partial removal
        // skips them.
        if (!records_->HasInstalledItems())
            RunCommand("CT_COMMAND", "UNINST_END_CMD");
        break;
    case 3:
    case 4:
    case 5:
        RunCommand("CT_COMMAND", "REINST_END_CMD");
        break;
    default:
        RunCommand("CT_COMMAND", "");
        break;
    }
}

// False only when a launching command names a file that cannot be resolved. CT_OPEN_DLG, for
// example, passes whatever its target, and so does a record without a type or first parameter.
bool CCmdOperator::CheckCommandTarget(const CommandRecord& record) const
{
    if (record.type.empty() || record.params[0].empty())
        return true;
    static const char* const kLaunching[] = {
        "CT_EXE_FILE_NOWAIT", "CT_EXE_FILE_ACTIVE", "CT_EXE_FILE_WAIT",
        "CT_EXE_AND_TERMINATE", "CT_RUNDLL", "CT_RUNDLL_AND_TERMINATE",
        "CT_OPEN_FILE_NOWAIT", "CT_OPEN_FILE_WAIT", "CT_OPEN_MANUAL"};
    const std::string type = UpperCase(record.type);
    for (const char* launching : kLaunching)
        if (type == launching)
            return !env_.ResolveFileName(record.params[0], true).empty();
    return true;
}

// The end of the run: the install records are settled and the wizard's
// message loop ends.
void CCmdOperator::Terminate(bool confirmedCancel)
{
    records_->EndRun(confirmedCancel);
    ui_.PostQuit();
}

std::string CCmdOperator::InstallingKey() const
{
    return env_.RegistryKeys().installing;
}
