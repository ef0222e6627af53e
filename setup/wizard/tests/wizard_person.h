// A person at the screen of a whole wizard run: a list of steps, each
// tried on every tick of the event loop until it is done, the modal ones
// only while a modal box is open. The run is the application object's,
// started from the command line with the wizard as its runner.
#pragma once

#include "app/setup_app.h"
#include "wizard/wizard.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_run.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

inline CWizard* FindWizard()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* wizard = qobject_cast<CWizard*>(widget))
            return wizard;
    return nullptr;
}

inline bool OnPage(CWizard& wizard, const char* section)
{
    CWizardPage* page = wizard.GetCurrentPage();
    return page && page->isVisible() && page->SectionName() == section;
}

inline QWidget* PageControl(CWizard& wizard, const char* name)
{
    CWizardPage* page = wizard.GetCurrentPage();
    return page ? page->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

// A click as a person makes it: only on a shown, enabled control; check
// boxes and radio buttons on their box. The click happens on the next turn
// of the event loop, so a box it opens does not stop the person.
inline bool ClickAt(QWidget* widget, QPoint point)
{
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    QTimer::singleShot(0, widget, [widget, point]() { QTest::mouseClick(widget, Qt::LeftButton, {}, point); });
    return true;
}

inline bool ClickOn(QWidget* widget)
{
    const bool box = widget && (widget->inherits("QRadioButton") || widget->inherits("QCheckBox"));
    return ClickAt(widget, !widget ? QPoint() : box ? QPoint(8, widget->height() / 2) : widget->rect().center());
}

inline bool ClickRow(QTreeWidget* list, int row)
{
    if (!list || row >= list->topLevelItemCount())
        return false;
    return ClickAt(list->viewport(), list->visualItemRect(list->topLevelItem(row)).center());
}

class Person {
public:
    using Step = std::function<bool(CWizard&)>;
    struct Action {
        Step step;
        bool modal = false;  // done on a modal box
    };

    explicit Person(std::vector<Action> actions) : actions_(std::move(actions)) {}

    size_t StepsDone() const { return next_; }
    // The pages shown, in order, each once per visit.
    std::vector<std::string> seen;

    // Runs setup with this command line, the wizard driven by the person.
    int RunSetup(CSetupApp& app, const std::string& commandLine)
    {
        app.SetWizardRunner([this](CSetupApp& setup) {
            const WizardRun run{setup.Env(), setup.Commands(), setup.UiPort(),
                                [&setup]() { return setup.PrepareWizard(ProcessWizardEvents) == kExitSuccess; },
                                [&setup]() { return setup.StartSection(); }, &setup.InstallRun()};
            QTimer::singleShot(0, [this]() { Tick(); });
            const WizardEnd end = RunWizard(run);
            return end == WizardEnd::Cancelled || setup.InstallRun().Cancelled() ? kExitCancelled : kExitSuccess;
        });
        deadline_ = QDeadlineTimer(kPatienceMs);
        return app.ExitInstance(app.InitInstance("C:\\pkg\\setup", commandLine));
    }

private:
    // Bounded: a run that never reaches a step ends instead of hanging.
    static constexpr int kPatienceMs = 180000;

    void Tick()
    {
        if (next_ == actions_.size())
            return;
        if (deadline_.hasExpired()) {
            ADD_FAILURE() << "the wizard never reached step " << next_ << " (pages seen: " << seen.size() << ")";
            QCoreApplication::exit(1);
            return;
        }
        CWizard* wizard = FindWizard();
        if (wizard && !QApplication::activeModalWidget() == !actions_[next_].modal) {
            if (CWizardPage* page = wizard->GetCurrentPage())
                if (page->isVisible() && (seen.empty() || seen.back() != page->SectionName()))
                    seen.push_back(page->SectionName());
            if (actions_[next_].step(*wizard))
                ++next_;
        }
        QTimer::singleShot(2, [this]() { Tick(); });
    }

    std::vector<Action> actions_;
    size_t next_ = 0;
    QDeadlineTimer deadline_;
};
