// The demo package installed through the wizard as a person clicks it,
// from the welcome page to End on the finish page: the item page, the copy
// page and the installation page run the same installation as a silent
// run, so a silent removal afterwards leaves nothing of the product. A
// cancel in the middle of the copy rolls the run back; the checks given on
// the item page survive a trip back across it.
#include "wizard/controls/my_list_ctrl.h"
#include "wizard/pages/copy_page.h"
#include "wizard/pages/install_page.h"
#include "wizard/pages/item_page.h"
#include "wizard/pages/license_page.h"
#include "wizard_person.h"

#include "items/item_selection.h"
#include "machine/paths.h"
#include "machine/pending_operations.h"
#include "machine/reg_key.h"
#include "machine/testing/root_programs.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProductKey = "Software\\Korvane\\Korvane LX-200 Series Installer";
constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane LX-200 Series";

// Runs a program and waits for it; its exit status.
int RunProgram(std::vector<std::string> command)
{
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool KeyExists(const std::string& path)
{
    machine::RegKey key;
    return key.Open(HKEY_LOCAL_MACHINE, path.c_str()) == 0;
}

size_t FilesBelow(const fs::path& folder)
{
    size_t count = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        count += it->is_regular_file() ? 1 : 0;
    return count;
}

CItemPage* ItemPage(CWizard& wizard)
{
    return qobject_cast<CItemPage*>(wizard.GetCurrentPage());
}

// The row states of the item page shown.
std::vector<int> RowStates(CWizard& wizard)
{
    std::vector<int> states;
    if (CItemPage* page = ItemPage(wizard))
        for (int i = 0; i < page->List()->RowCount(); ++i)
            states.push_back(page->List()->GetRowState(i));
    return states;
}

Person::Action OnWelcomeNext()
{
    return {[](CWizard& w) { return OnPage(w, "NORMAL.WELCOME") && ClickOn(PageControl(w, "BUTTON.WELCOME_NEXT")); }};
}

Person::Action AgreeAndGoOn()
{
    return {[agreed = false](CWizard& w) mutable {
        if (!OnPage(w, "LICENSE.AGREEMENT"))
            return false;
        if (!agreed)
            agreed = ClickOn(w.GetCurrentPage()->TemplateControl(CLicensePage::kAgreeId));
        return agreed && ClickOn(w.GetCurrentPage()->TemplateControl(CLicensePage::kNextId));
    }};
}

class InstallPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path package = root_.dir() / "drive_c" / "pkg";
        fs::create_directories(package);
        fs::copy(DEMO_PACKAGE_DIR, package, fs::copy_options::recursive);
        for (const auto& helper : fs::directory_iterator(HELPERS_DIR))
            fs::copy_file(helper.path(), package / "data" / helper.path().filename(),
                          fs::copy_options::overwrite_existing);
        // The package's program: the removal runs it.
        fs::create_symlink(SETUP_PROGRAM, package / "setup");
    }

    fs::path Destination() const { return root_.dir() / "drive_c" / "Program Files" / "Korvane" / "LX-200"; }

    TempRoot root_;
};

TEST_F(InstallPagesTest, AWholeInstallationThroughThePagesIsRemovedSilentlyWithoutRest)
{
    std::vector<int> offered;
    QStringList results;
    int finalProgress = -1;
    Person person({
        OnWelcomeNext(),
        AgreeAndGoOn(),
        {[&](CWizard& w) {
            if (!OnPage(w, "CUSTOM.INSTALL"))
                return false;
            offered = RowStates(w);
            return ClickOn(w.GetCurrentPage()->TemplateControl(CItemPage::kNextId));
        }},
        {[&](CWizard& w) {
            if (!OnPage(w, "FINISH.INSTALL"))
                return false;
            for (int i = 0; i < w.PageCount(); ++i)
                if (auto* install = qobject_cast<CInstallPage1*>(w.Page(i))) {
                    for (int line = 0; line < install->Results()->topLevelItemCount(); ++line)
                        results << install->Results()->topLevelItem(line)->text(0);
                    finalProgress = install->Progress()->value();
                }
            ClickOn(w.GetCurrentPage()->TemplateControl(1052));  // no test page
            return ClickOn(w.GetCurrentPage()->TemplateControl(1019));  // End
        }},
    });
    auto app = std::make_unique<CSetupApp>();
    EXPECT_EQ(person.RunSetup(*app, "setup"), kExitSuccess);
    ASSERT_EQ(person.StepsDone(), 4u);
    EXPECT_EQ(person.seen, (std::vector<std::string>{"NORMAL.WELCOME", "LICENSE.AGREEMENT", "CUSTOM.INSTALL",
                                                     "COPYFILE.INSTALL", "INSTALL1.INSTALL", "FINISH.INSTALL"}));
    EXPECT_EQ(offered, (std::vector<int>{kRowChecked, kRowChecked, kRowChecked}));  // monitor, scanner, printer
    EXPECT_EQ(results, (QStringList{"Status Monitor was installed.", "Scanner Driver was installed.",
                                    "Printer Driver was installed.", "Updating the system settings..."}));
    EXPECT_EQ(finalProgress, CInstallProgressModel::kRange);

    // The records of an installation: the installed key, each item's
    // record, the uninstall entry; the run's own key is gone.
    const std::string installed = std::string(kProductKey) + "\\Installed";
    char destination[260] = {};
    EXPECT_EQ(CRegistry::GetValue(installed.c_str(), "Dest_Dir", destination, HKEY_LOCAL_MACHINE, sizeof destination),
              0u);
    EXPECT_STREQ(destination, "C:\\Program Files\\Korvane\\LX-200");
    for (const char* item : {"ITEM.MONITOR", "ITEM.SCANNER", "ITEM.PRINTER"})
        EXPECT_TRUE(KeyExists(installed + "\\Items\\" + item)) << item;
    EXPECT_TRUE(KeyExists(kUninstallKey));
    EXPECT_FALSE(KeyExists(std::string(kProductKey) + "\\Installing"));
    EXPECT_EQ(FilesBelow(Destination() / "Samples"), 1025u);  // the payload and its manifest
    app.reset();

    // The silent removal, a program of its own as a person would start it,
    // finds everything the wizard's run recorded; its uninstaller finishes
    // the install folder once the removal has ended, and the next start
    // what was in use.
    const int removed = RunProgram({(root_.dir() / "drive_c" / "pkg" / "setup").string(), "/U", "/S"});
    EXPECT_TRUE(removed == kExitSuccess || removed == kExitRebootNeeded) << removed;
    EXPECT_TRUE(WaitForProgramsOfRoot(root_.dir()));
    machine::RunPendingOperations();
    EXPECT_FALSE(fs::exists(Destination()));
    EXPECT_FALSE(KeyExists(kProductKey));
    EXPECT_FALSE(KeyExists(kUninstallKey));
}

// "Check All" (1077) shows how the rows stand, whatever changed them: ticked
// while every row is, partly while some are, empty while none is; a click
// on it checks every row, or unchecks them when all were checked.
TEST_F(InstallPagesTest, CheckAllFollowsTheRowsBothWays)
{
    struct Seen {
        Qt::CheckState box;
        std::vector<int> rows;
    };
    std::vector<Seen> seen;
    // Each click lands on the next turn of the event loop: every step
    // first notes what the click before it did.
    const auto checkAll = [](CWizard& w) { return w.GetCurrentPage()->TemplateControl(CItemPage::kCheckAllId); };
    const auto note = [&seen](CWizard& w) {
        auto* box = qobject_cast<QCheckBox*>(w.GetCurrentPage()->TemplateControl(CItemPage::kCheckAllId));
        seen.push_back({box ? box->checkState() : Qt::Unchecked, RowStates(w)});
    };
    const auto row = [](CWizard& w, int index) { return ClickRow(&ItemPage(w)->List()->Widget(), index); };
    Person person({
        OnWelcomeNext(),
        AgreeAndGoOn(),
        {[&](CWizard& w) {
            if (!OnPage(w, "CUSTOM.INSTALL"))
                return false;
            note(w);  // as offered: all checked
            return row(w, 0);
        }},
        {[&](CWizard& w) { note(w); return ClickOn(checkAll(w)); }},  // some, then all again
        {[&](CWizard& w) { note(w); return ClickOn(checkAll(w)); }},  // all, then none
        {[&](CWizard& w) { note(w); return row(w, 0); }},             // none, then one by one
        {[&](CWizard& w) { return row(w, 1); }},
        {[&](CWizard& w) { return row(w, 2); }},
        {[&](CWizard& w) {
            note(w);  // all
            return ClickOn(PageControl(w, "BUTTON.CANCEL"));
        }},
        {[&](CWizard&) {
             return ClickOn(QApplication::activeModalWidget()->findChild<QWidget*>(QStringLiteral("1080")));
         },
         true},
    });
    auto app = std::make_unique<CSetupApp>();
    EXPECT_EQ(person.RunSetup(*app, "setup"), kExitCancelled);
    ASSERT_EQ(seen.size(), 5u);
    const std::vector<int> all{kRowChecked, kRowChecked, kRowChecked};
    const std::vector<int> none{kRowUnchecked, kRowUnchecked, kRowUnchecked};
    EXPECT_EQ(seen[0].box, Qt::Checked);
    EXPECT_EQ(seen[0].rows, all);
    EXPECT_EQ(seen[1].box, Qt::PartiallyChecked);
    EXPECT_EQ(seen[1].rows, (std::vector<int>{kRowUnchecked, kRowChecked, kRowChecked}));
    EXPECT_EQ(seen[2].box, Qt::Checked);
    EXPECT_EQ(seen[2].rows, all);
    EXPECT_EQ(seen[3].box, Qt::Unchecked);
    EXPECT_EQ(seen[3].rows, none);
    EXPECT_EQ(seen[4].box, Qt::Checked);
    EXPECT_EQ(seen[4].rows, all);
}

// A repair of a silently installed product through the wizard: the
// maintenance page chooses repair, the item page offers the installed
// items checked, the copy page cannot be cancelled in a repair, and the
// INSTALL. page shows a line per item. The product stays removable.
TEST_F(InstallPagesTest, ARepairRunsThroughTheSetupTypePageAndTheLinePerItemPage)
{
    const std::string program = (root_.dir() / "drive_c" / "pkg" / "setup").string();
    const int installed = RunProgram({program, "/S"});
    ASSERT_TRUE(installed == kExitSuccess || installed == kExitRebootNeeded) << installed;

    bool repairPreset = false;
    std::vector<int> offered;
    int copyCancelEnabled = -1;
    QStringList lines;
    std::vector<bool> ticked;  // each line's icon is the success tick
    Person person({
        {[&](CWizard& w) {
            if (!OnPage(w, "SELECT_TYPE.MAINTENANCE"))
                return false;
            repairPreset = qobject_cast<QAbstractButton*>(w.GetCurrentPage()->TemplateControl(1054))->isChecked();
            return ClickOn(w.GetCurrentPage()->TemplateControl(1004));
        }},
        {[&](CWizard& w) {
            if (!OnPage(w, "CUSTOM.REPAIR"))
                return false;
            offered = RowStates(w);
            return ClickOn(w.GetCurrentPage()->TemplateControl(CItemPage::kNextId));
        }},
        {[&](CWizard& w) {
            if (OnPage(w, "COPYFILE.REPAIR") && copyCancelEnabled < 0)
                copyCancelEnabled = w.GetCurrentPage()->TemplateControl(CCopyPage::kCancelId)->isEnabled();
            if (!OnPage(w, "FINISH.REPAIR"))
                return false;
            for (int i = 0; i < w.PageCount(); ++i)
                if (auto* install = qobject_cast<CInstallPage*>(w.Page(i)))
                    for (int line = 0; line < install->LineCount(); ++line) {
                        lines << install->LineText(line)->text();
                        ticked.push_back(install->LineIcon(line)->pixmap().toImage() ==
                                         InstallStateIcon(InstallIcon::Success, 0, CInstallPage::kIconSize).toImage());
                    }
            ClickOn(w.GetCurrentPage()->TemplateControl(1052));  // no test page
            return ClickOn(w.GetCurrentPage()->TemplateControl(1019));
        }},
    });
    auto app = std::make_unique<CSetupApp>();
    EXPECT_EQ(person.RunSetup(*app, "setup"), kExitSuccess);
    ASSERT_EQ(person.StepsDone(), 3u);
    app.reset();
    EXPECT_TRUE(repairPreset);
    EXPECT_EQ(offered, (std::vector<int>{kRowChecked, kRowChecked, kRowChecked}));
    EXPECT_EQ(copyCancelEnabled, 0);
    EXPECT_EQ(lines, (QStringList{"Status Monitor was installed.", "Scanner Driver was installed.",
                                  "Printer Driver was installed.", "Updating the system settings...", ""}));
    // The update's line too gets its tick once the update has ended.
    EXPECT_EQ(ticked, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_TRUE(KeyExists(kUninstallKey));

    const int removed = RunProgram({program, "/U", "/S"});
    EXPECT_TRUE(removed == kExitSuccess || removed == kExitRebootNeeded) << removed;
    EXPECT_TRUE(WaitForProgramsOfRoot(root_.dir()));
    machine::RunPendingOperations();
    EXPECT_FALSE(fs::exists(Destination()));
    EXPECT_FALSE(KeyExists(kProductKey));
}

// Unchecking the monitor, then Back to the agreement and Next again: the
// row is still unchecked. On the copy page Cancel is first resumed, then
// confirmed: the copy stops, deletes what it copied, and the run ends as
// cancelled with nothing of the product left.
TEST_F(InstallPagesTest, ChecksSurviveBackAndACancelledCopyLeavesNothing)
{
    std::vector<int> afterUncheck;
    std::vector<int> afterReturn;
    int copiedWhenCancelled = -1;
    int copyTotal = -1;
    bool resumed = false;
    CCopyPage* copyPage = nullptr;
    Person person({
        OnWelcomeNext(),
        AgreeAndGoOn(),
        {[&](CWizard& w) { return OnPage(w, "CUSTOM.INSTALL") && ClickRow(&ItemPage(w)->List()->Widget(), 0); }},
        {[&](CWizard& w) {
            afterUncheck = RowStates(w);
            return !afterUncheck.empty() && afterUncheck[0] == kRowUnchecked &&
                   ClickOn(PageControl(w, "BUTTON.BACK"));
        }},
        AgreeAndGoOn(),
        {[&](CWizard& w) {
            if (!OnPage(w, "CUSTOM.INSTALL"))
                return false;
            afterReturn = RowStates(w);
            return ClickOn(w.GetCurrentPage()->TemplateControl(CItemPage::kNextId));
        }},
        // Cancel once some files are copied, and resume.
        {[&](CWizard& w) {
            copyPage = qobject_cast<CCopyPage*>(w.GetCurrentPage());
            auto* bar = copyPage ? qobject_cast<QProgressBar*>(copyPage->TemplateControl(CCopyPage::kProgressId))
                                 : nullptr;
            return bar && bar->value() > 0 && ClickOn(copyPage->TemplateControl(CCopyPage::kCancelId));
        }},
        {[&](CWizard&) {
             return ClickOn(QApplication::activeModalWidget()->findChild<QWidget*>(QStringLiteral("1079")));
         },
         true},
        {[&](CWizard&) {
            resumed = copyPage->TemplateControl(CCopyPage::kCancelId)->isEnabled();
            return ClickOn(copyPage->TemplateControl(CCopyPage::kCancelId));
        }},
        {[&](CWizard&) {
             auto* bar = qobject_cast<QProgressBar*>(copyPage->TemplateControl(CCopyPage::kProgressId));
             copiedWhenCancelled = bar->value();
             copyTotal = bar->maximum();
             return ClickOn(QApplication::activeModalWidget()->findChild<QWidget*>(QStringLiteral("1080")));
         },
         true},
    });
    auto app = std::make_unique<CSetupApp>();
    EXPECT_EQ(person.RunSetup(*app, "setup"), kExitCancelled);
    ASSERT_EQ(person.StepsDone(), 10u);
    EXPECT_EQ(afterUncheck, (std::vector<int>{kRowUnchecked, kRowChecked, kRowChecked}));
    EXPECT_EQ(afterReturn, afterUncheck);
    EXPECT_TRUE(resumed);
    EXPECT_GT(copiedWhenCancelled, 0);
    EXPECT_LT(copiedWhenCancelled, copyTotal);  // cancelled in the middle
    EXPECT_EQ(person.seen.back(), "COPYFILE.INSTALL");

    EXPECT_FALSE(fs::exists(Destination()));
    EXPECT_FALSE(KeyExists(kProductKey));
    EXPECT_FALSE(KeyExists(kUninstallKey));
}

}  // namespace
