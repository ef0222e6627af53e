// A run of the installer with its wizard on the demo package, clicked
// through as a person would: the welcome page, the agreement (Next waits
// for "I accept"), on to the item page, back and forth, and Cancel with
// Exit, which ends the run as cancelled and leaves no run records.
#include "app/setup_app.h"
#include "machine/reg_key.h"
#include "machine/testing/temp_root.h"
#include "registry/registry.h"
#include "wizard/pages/license_page.h"
#include "wizard/wizard.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returns null until the wizard exists and again once it is destroyed. Tick() then just waits, and
// the end of the test uses the null as proof that the window went with the run.
CWizard* FindWizard()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* wizard = qobject_cast<CWizard*>(widget))
            return wizard;
    return nullptr;
}

// One step of the person at the screen: done when it returns true; it is
// tried again on the next tick until then.
using Step = std::function<bool(CWizard&)>;

// Finds a control by its Qt object name, at any depth below the page. Null stands for both no page
// and no such control; ClickOn() takes either as "not yet".
QWidget* PageControl(CWizard& wizard, const char* name)
{
    CWizardPage* page = wizard.GetCurrentPage();
    return page ? page->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

// Being the current page is not enough: it must also be visible, so a step does not act on a page
// that is still being shown.
bool OnPage(CWizard& wizard, const char* section)
{
    CWizardPage* page = wizard.GetCurrentPage();
    return page && page->isVisible() && page->SectionName() == section;
}

// False means nothing was clicked, which makes the step run again on the next tick. True says only
// that the click was sent, so its effect is checked by the steps that follow.
bool ClickOn(QWidget* widget)
{
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    // A radio button takes clicks on its circle and label only.
    const bool choice = widget->inherits("QRadioButton");
    QTest::mouseClick(widget, Qt::LeftButton, {},
                      choice ? QPoint(8, widget->height() / 2) : widget->rect().center());
    return true;
}

// Works through the steps in order from timers, inside the event loop the wizard runs. The timers
// hold a plain pointer to this object, so it has to outlive the run.
class Person {
public:
    explicit Person(std::vector<Step> steps) : steps_(std::move(steps)) {}

    void Start() { QTimer::singleShot(0, [this]() { Tick(); }); }
    size_t StepsDone() const { return next_; }
    std::vector<std::string> seen;

private:
    // Bounded: a run that never reaches a step ends instead of hanging.
    static constexpr int kMaxTicks = 5000;

    // One timer is pending at a time: the next is set only after the step has returned. A step
    // that blocked in a modal loop would therefore get no further ticks, so a click and the answer
    // to its box are separate steps.
    void Tick()
    {
        if (next_ == steps_.size())
            return;
        // The count covers the whole run, not one step: 5000 ticks at 2 ms apart allow at least
        // ten seconds.
        if (++ticks_ > kMaxTicks) {
            ADD_FAILURE() << "the wizard never reached step " << next_;
            QCoreApplication::exit(1);
            return;
        }
        CWizard* wizard = FindWizard();
        // The two negations turn pointer and flag into booleans to compare: a step runs only if a
        // modal window is open exactly when the step is marked modal.
        if (wizard && !QApplication::activeModalWidget() == !modalStep_[next_]) {
            // Noted before the step runs, so the page a step is about to leave is not missed.
            // Several ticks on one page give one entry, while coming back to it later gives
            // another.
            if (CWizardPage* page = wizard->GetCurrentPage())
                if (seen.empty() || seen.back() != page->SectionName())
                    seen.push_back(page->SectionName());
            if (steps_[next_](*wizard))
                ++next_;
        }
        QTimer::singleShot(2, [this]() { Tick(); });
    }

    std::vector<Step> steps_;
    // Covers steps 0 to 15; a longer script needs more entries here, as the index is not checked.
    std::vector<bool> modalStep_ = std::vector<bool>(16, false);
    size_t next_ = 0;
    int ticks_ = 0;

public:
    void MarkModal(size_t step) { modalStep_[step] = true; }
};

TEST(DemoWizard, ClickedThroughTheFirstPagesAndCancelled)
{
    TempRoot root;
    // The folder that the run below knows as C:\pkg.
    const fs::path package = root.dir() / "drive_c" / "pkg";
    fs::create_directories(package);
    fs::copy(DEMO_PACKAGE, package, fs::copy_options::recursive);

    bool nextWaitedForAgreement = false;
    QString welcomeTitle;
    Person person({
        [&](CWizard& w) {
            if (!OnPage(w, "NORMAL.WELCOME"))
                return false;
            if (auto* title = qobject_cast<QLabel*>(PageControl(w, "STATIC.WELCOME_TITLE")))
                welcomeTitle = title->text();
            return ClickOn(PageControl(w, "BUTTON.WELCOME_NEXT"));
        },
        [&](CWizard& w) {
            if (!OnPage(w, "LICENSE.AGREEMENT"))
                return false;
            // Has to be read before the click on the next line, since agreeing is what enables
            // Next.
            nextWaitedForAgreement = !w.GetCurrentPage()->TemplateControl(CLicensePage::kNextId)->isEnabled();
            return ClickOn(w.GetCurrentPage()->TemplateControl(CLicensePage::kAgreeId));
        },
        [&](CWizard& w) { return ClickOn(w.GetCurrentPage()->TemplateControl(CLicensePage::kNextId)); },
        [&](CWizard& w) { return OnPage(w, "CUSTOM.INSTALL") && ClickOn(PageControl(w, "BUTTON.BACK")); },
        [&](CWizard& w) {
            // The agreement is not accepted a second time here. ClickOn() refuses a disabled
            // button, so this step passes only if the earlier choice still holds after Back.
            return OnPage(w, "LICENSE.AGREEMENT") &&
                   ClickOn(w.GetCurrentPage()->TemplateControl(CLicensePage::kNextId));
        },
        [&](CWizard& w) { return OnPage(w, "CUSTOM.INSTALL") && ClickOn(PageControl(w, "BUTTON.CANCEL")); },
        [&](CWizard&) {
            QWidget* box = QApplication::activeModalWidget();
            return box && ClickOn(box->findChild<QWidget*>(QStringLiteral("1080")));  // Exit
        },
    });
    // Counted from zero: step 6 is the seventh, the one that presses Exit in the box opened by
    // Cancel.
    person.MarkModal(6);

    auto app = std::make_unique<CSetupApp>();
    app->SetWizardRunner([&person](CSetupApp& setup) {
        const WizardRun run{setup.Env(), setup.Commands(), setup.UiPort(),
                            [&setup]() { return setup.PrepareWizard(ProcessWizardEvents) == kExitSuccess; },
                            [&setup]() { return setup.StartSection(); }};
        // Only queues the first tick, so it must come before RunWizard(), which returns when the
        // wizard has ended.
        person.Start();
        return RunWizard(run) == WizardEnd::Cancelled ? kExitCancelled : kExitSuccess;
    });
    const int status = app->ExitInstance(app->InitInstance("C:\\pkg\\setup", "setup"));

    EXPECT_EQ(status, kExitCancelled);
    EXPECT_EQ(person.StepsDone(), 7u);
    EXPECT_EQ(welcomeTitle, "Welcome");
    EXPECT_TRUE(nextWaitedForAgreement);
    EXPECT_EQ(person.seen, (std::vector<std::string>{"NORMAL.WELCOME", "LICENSE.AGREEMENT", "CUSTOM.INSTALL",
                                                     "LICENSE.AGREEMENT", "CUSTOM.INSTALL"}));
    EXPECT_EQ(FindWizard(), nullptr);  // gone with the run
    const std::string& installingKey = app->Env().RegistryKeys().installing;
    // Without this check, a failure to open an empty key name could pass for a missing record.
    ASSERT_FALSE(installingKey.empty());
    machine::RegKey installing;
    // Zero is the success code, so any other value means that the cancelled run left no such key.
    EXPECT_NE(installing.Open(HKEY_LOCAL_MACHINE, installingKey.c_str()), 0u);
}

}  // namespace
