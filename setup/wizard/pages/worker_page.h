// The base of the pages that run a worker thread (the copy page, the
// installation pages): the worker reports with the page's private messages,
// posted to the page as Qt events and handled on the GUI thread in order.
// A page whose worker waits for it (the installation pages wait until an
// item's end is taken) releases that wait before it joins the worker, so a
// page may end its worker by joining it, also while the wizard is being
// destroyed.
#pragma once

#include "wizard/wizard_page.h"

#include <cstdint>
#include <string>

class CWorkerPage : public CWizardPage {
    Q_OBJECT
public:
    using CWizardPage::CWizardPage;

    // Safe from any thread while the page exists.
    void PostMessage(uint32_t message, uintptr_t param = 0, const std::string& text = {});

protected:
    bool event(QEvent* event) override;
};
