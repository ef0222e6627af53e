/*
 * Recognises a request for help among the program's arguments and builds the text that answers it.
 * Neither function prints or keeps state, so showing the text and ending the run are left to the
 * caller. The exit status list is generated from a table, while the switches and the log's place
 * are fixed text.
 */
#include "app/setup_usage.h"

#include "app/exit_status.h"

#include <string_view>

namespace {

struct StatusLine {
    SetupExitStatus status;
    const char* meaning;
};

// Rows are printed in this order; a status without a row is missing from the help.
constexpr StatusLine kStatusLines[] = {
    {kExitSuccess, "success"},
    {kExitStartupFailed, "the package's configuration could not be read"},
    {kExitInvalidParameter, "invalid parameter, no start section, or no display for the wizard without /S"},
    {kExitNotAdministrator, "the machine's settings are not this user's to change"},
    {kExitRequirementNotMet, "the package's system requirement is not met"},
    {kExitAnotherInstance, "another setup of the same product is running"},
    {kExitItemFailed, "an item failed; the run was rolled back when nothing remained installed"},
    {kExitCancelled, "cancelled (SIGINT, SIGTERM or the wizard's cancel); the run was rolled back"},
    {kExitRebootNeeded, "success; some files are replaced at the machine's next start"},
};

}  // namespace

bool AsksForUsage(int argc, const char* const* argv)
{
    // Starts at 1 because argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i) {
        // A string_view must not be built from a null pointer, so a null entry becomes empty text,
        // which matches nothing.
        const std::string_view argument = argv[i] ? argv[i] : "";
        // The whole argument must match, in this case: "-H" or "/S/?" does not ask for help.
        if (argument == "--help" || argument == "-h" || argument == "/?")
            return true;
    }
    return false;
}

std::string SetupUsageText()
{
    // Written by hand, so a change in ParseSetupSwitches has to be repeated here.
    std::string text =
        "Usage: setup [switches]\n"
        "Installs the package whose setup.dat lies beside the program, with the wizard when a\n"
        "display is there (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), else only silently.\n"
        "\n"
        "Switches (also written with \"-\", in either case):\n"
        "  /S         silent run: no wizard, no question\n"
        "  /R         repair (reinstall) the installed product\n"
        "  /U         remove the installed product\n"
        "  /D         remove everything the install records hold\n"
        "  /A dir     install into this destination folder\n"
        "  /L id      language id, decimal or 0x hexadecimal (0x0409 English)\n"
        "  /P port    the printer port to use\n"
        "  --help, -h, /?  this text\n"
        "\n"
        "Exit status:\n";
    for (const StatusLine& line : kStatusLines)
        text += "  " + std::to_string(static_cast<int>(line.status)) + "  " + line.meaning + "\n";
    // $KORVANE_ROOT and <user> are printed literally; nothing is looked up.
    text +=
        "\n"
        "The run's log is setup.log (setup0.log, setup1.log ... when taken) in the user's\n"
        "temporary folder C:\\Users\\<user>\\Temp of the machine root: $KORVANE_ROOT, else\n"
        "$XDG_DATA_HOME/korvane/machine or ~/.local/share/korvane/machine.\n";
    return text;
}
