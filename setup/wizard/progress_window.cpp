/*
 * Shows start-up progress from 0 to 100 in a window the user cannot close. A Step call with two
 * numbers sets the size of a step, and each kWmProgressStep message then moves the bar by that
 * amount.
 */
#include "wizard/progress_window.h"

#include "wizard/dialog_templates.h"
#include "wizard/wizard_messages.h"

#include <QCloseEvent>
#include <QProgressBar>

CProgressWindow::CProgressWindow(CPageContext& context) : CWizardPage(context, kTemplateStartup) {}

bool CProgressWindow::InitPageControls()
{
    CWizardPage::InitPageControls();
    bar_ = qobject_cast<QProgressBar*>(TemplateControl(kProgressBarId));
    if (bar_) {
        ConfigureFixedControl("PROGRESS_BAR", bar_);
        bar_->setRange(0, 100);
        bar_->setValue(0);
        bar_->show();
    }
    return true;
}

void CProgressWindow::Step(uintptr_t share, uintptr_t count)
{
    if (!bar_)
        return;
    if (share != 0 && count != 0) {
        // Whole-number division: a share of 60 over 4 items gives steps of 15, while 100 over 7
        // gives 14 and ends at 98.
        step_ = static_cast<int>(share / count);
        return;
    }
    // Capped at the maximum, so surplus steps leave a full bar full.
    bar_->setValue(std::min(bar_->maximum(), bar_->value() + step_));
    raise();
}

void CProgressWindow::HandleMessage(uint32_t message, uintptr_t param, const std::string& text)
{
    if (message == kWmProgressStep)
        Step(0, 0);
    else
        CWizardPage::HandleMessage(message, param, text);
}

int CProgressWindow::Value() const
{
    return bar_ ? bar_->value() : 0;
}

void CProgressWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
