#include "wizard/pages/add_tcpip_port_page.h"

#include "env/install_env.h"
#include "printers/network_printer.h"
#include "wizard/pages/port_choice.h"
#include "wizard/wait_cursor.h"

#include <QLineEdit>

namespace {

constexpr int kMaxAddressLength = 15;
constexpr int kMaxPortNameLength = 32;

}  // namespace

CAddTcpIpPortPage::CAddTcpIpPortPage(CPageContext& context) : CSearchPage(context, kTemplateId) {}

bool CAddTcpIpPortPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    next_ = TemplateControl(kNextId);
    address_ = EditOf(*this, 1040);
    portName_ = EditOf(*this, 1039);
    ConfigureFixedControl("FIXED_EDIT_IP", address_);
    ConfigureFixedControl("FIXED_EDIT_PORTNAME", portName_);
    if (address_)
        address_->setMaxLength(kMaxAddressLength);
    if (portName_)
        portName_->setMaxLength(kMaxPortNameLength);
    OnClicked(next_, [this]() { Next(); });
    return true;
}

// The port is made here, so a wrong address or port name is refused on
// this page. A port name the user typed is kept; without one the port is
// named after the address.
void CAddTcpIpPortPage::Next()
{
    const std::string address = PlainAddress(EditText(address_));
    std::string port = EditText(portName_);
    if (port.empty())
        port = "IP_" + address;
    if (!Network())
        return;
    {
        const WaitCursor wait;
        if (!Network()->SetTcpIpPort(address, port, false))
            return;
    }
    context_.env.Paths().SetIP(address);
    UseChosenPort(context_.env.Paths(), Printers(), port);
    EndPage(true);
}
