/*
 * Clears or records the chosen port in the install paths and the printer list together, and holds
 * small helpers for reading fields and addresses.
 */
#include "wizard/pages/port_choice.h"

#include "env/env_text.h"
#include "env/install_paths.h"
#include "machine/ipv4_address.h"
#include "printers/my_printer.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QLineEdit>

void ForgetChosenPort(CInstallPaths& paths, CMyPrinter* printers)
{
    paths.portKnown = false;
    paths.port.clear();
    paths.ipAddress.clear();
    if (printers) {
        printers->ClearSetPort();
        // Passes on the port emptied above, so the paths must be cleared first.
        printers->SetAllPorts(paths.port, false);
    }
}

void UseChosenPort(CInstallPaths& paths, CMyPrinter* printers, const std::string& port)
{
    paths.SetPort(port);
    paths.portKnown = true;
    // The paths are updated even without a printer list.
    if (printers)
        printers->SetAllPorts(port, true);
}

QLineEdit* EditOf(const CWizardPage& page, int id) { return qobject_cast<QLineEdit*>(page.TemplateControl(id)); }

std::string EditText(const QLineEdit* edit) { return edit ? StdText(edit->text().trimmed()) : std::string(); }

std::string PlainAddress(const std::string& typed)
{
    std::string plain;
    // Text that is not an IPv4 address comes back exactly as typed.
    return machine::NormalIpv4Address(typed, plain) ? plain : typed;
}
