/*
 * Lists the network printers a search found and lets the user change the addresses of one of them.
 * Choosing a row fills the four fields and remembered_, the baseline Differs uses to decide
 * whether anything has to be sent. Apply checks the fields, asks, and starts the sending; the
 * answer comes back through HandleMessage to Applied, which runs the step stored in after_. With
 * unchanged fields, LaunchEws and Next go straight to OpenEws and MakePort. Only MakePort ends the
 * page.
 */
#include "wizard/pages/set_ip_page.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "printers/network_printer.h"
#include "printers/printer_search.h"
#include "profile/text.h"
#include "ui/message_box_style.h"
#include "wizard/pages/port_choice.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wait_cursor.h"
#include "wizard/wizard_style.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Twelve hexadecimal digits are the six bytes of a hardware address written without separators.
constexpr int kMaxMacLength = 12;
// Each row stores its index in Search()->Results() under this role, because the list leaves out
// some results and row numbers would not match.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kNoEntry = -1;

}  // namespace

CSetIpPage::CSetIpPage(CPageContext& context) : CSearchPage(context, kTemplateId) {}

bool CSetIpPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    next_ = TemplateControl(kNextId);
    update_ = TemplateControl(kUpdateId);
    mac_ = EditOf(*this, 1042);
    ip_ = EditOf(*this, 1043);
    subnet_ = EditOf(*this, 1044);
    gateway_ = EditOf(*this, 1045);
    setConfigure_ = TemplateControl(1034);
    ews_ = TemplateControl(1088);
    ConfigureList(3);
    ConfigureFixedControl("FIXED_UPDATE", update_);
    ConfigureFixedControl("FIXED_EDIT_MACADDR", mac_);
    ConfigureFixedControl("FIXED_IPADDRESS", ip_);
    ConfigureFixedControl("FIXED_SUBNET", subnet_);
    ConfigureFixedControl("FIXED_GATEWAY", gateway_);
    ConfigureFixedControl("FIXED_BTN_SETIP", setConfigure_);
    ConfigureFixedControl("FIXED_BTN_EWS", ews_);
    if (mac_)
        mac_->setMaxLength(kMaxMacLength);
    // textEdited fires for the user's typing but not for setText or clear, so Show can fill the
    // fields without running this. MacEdited comes first so that UpdateButtons judges the text
    // after it has been corrected.
    for (QLineEdit* edit : {mac_, ip_, subnet_, gateway_})
        if (edit) {
            disconnect(edit, nullptr, this, nullptr);
            connect(edit, &QLineEdit::textEdited, this, [this, edit]() {
                if (edit == mac_)
                    MacEdited();
                UpdateButtons(false);
            });
        }
    // The fields are emptied before the buttons are updated, so the values of the old row cannot
    // be sent while the new search runs.
    OnClicked(update_, [this]() {
        StartSearch();
        for (QLineEdit* edit : {mac_, ip_, subnet_, gateway_})
            if (edit)
                edit->clear();
        UpdateButtons(true);
    });
    OnClicked(setConfigure_, [this]() { Apply(AfterApply::kSearchAgain); });
    OnClicked(ews_, [this]() { LaunchEws(); });
    OnClicked(next_, [this]() { Next(); });
    if (list_) {
        disconnect(list_, nullptr, this, nullptr);
        connect(list_, &QTreeWidget::itemSelectionChanged, this, [this]() { RowSelected(); });
    }
    return true;
}

bool CSetIpPage::EnterPage(const std::string& parameter)
{
    CWizardPage::EnterPage(parameter);
    // CALL_EWS may stand anywhere in the parameter, in upper or lower case. MakePort reads the
    // flag when Next succeeds.
    openEwsAfterNext_ = UpperCase(parameter).find("CALL_EWS") != std::string::npos;
    ForgetChosenPort(context_.env.Paths(), Printers());
    // Baseline and fields are emptied together, so nothing from an earlier visit is taken for the
    // current device.
    remembered_ = {};
    Show({});
    // Results that already hold a network printer are listed at once; otherwise the page begins
    // with a search of its own.
    if (Search() && Search()->NetworkCount() > 0)
        SearchResults(true);
    else
        StartSearch();
    if (setConfigure_)
        setConfigure_->setEnabled(false);
    if (ews_)
        ews_->setEnabled(false);
    return true;
}

void CSetIpPage::SearchResults(bool found)
{
    if (!list_)
        return;
    // Clearing a list with a selected row signals a selection change, which would run RowSelected
    // in the middle of the rebuild.
    const QSignalBlocker quiet(list_);
    list_->clear();
    if (found && Search()) {
        const std::vector<FoundPrinter> printers = Search()->Results();
        // A printer without a hardware address is left out, since Apply refuses an empty one. If
        // result 0 is not a network printer and result 1 is, the first row stores index 1.
        for (size_t i = 0; i < printers.size(); ++i)
            if (printers[i].network && !printers[i].mac.empty()) {
                auto* item = new QTreeWidgetItem(
                    list_, {QText(printers[i].name), QText(printers[i].address), QText(printers[i].mac)});
                item->setData(0, kEntryRole, static_cast<int>(i));
            }
    }
    UpdateButtons(true);
}

void CSetIpPage::RowSelected()
{
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    const std::vector<FoundPrinter> printers = Search() ? Search()->Results() : std::vector<FoundPrinter>{};
    const int index = rows.isEmpty() ? kNoEntry : rows.first()->data(0, kEntryRole).toInt();
    // The results are fetched afresh, so the stored index is checked against their present size.
    // With no row selected the fields keep their text and only the buttons are updated.
    if (index >= 0 && index < static_cast<int>(printers.size())) {
        const FoundPrinter& printer = printers[static_cast<size_t>(index)];
        remembered_ = {printer.mac, printer.address, printer.subnetMask, printer.gateway};
        Show(remembered_);
    }
    UpdateButtons(true);
}

void CSetIpPage::UpdateButtons(bool afterSelection)
{
    const Values shown = Shown();
    const bool addresses = !shown.ip.empty() && !shown.subnetMask.empty() && !shown.gateway.empty();
    // After a selection or a search a selected row is required; after typing, a hardware address
    // in the field is enough, so a device missing from the list can be entered by hand. The three
    // addresses need only be filled in here, as Apply checks their form.
    const bool first = afterSelection ? list_ && !list_->selectedItems().isEmpty() : !shown.mac.empty();
    for (QWidget* button : {setConfigure_, ews_})
        if (button)
            button->setEnabled(first && addresses);
    // Next makes the port of the shown address, so it waits for one.
    EnableNext(CNetworkPrinter::IsValidIP(shown.ip));
}

// Only hexadecimal digits: the last other character goes wherever it is.
void CSetIpPage::MacEdited()
{
    const QString text = mac_->text();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
        if (hex)
            continue;
        QApplication::beep();
        // remove takes out every occurrence of the character: "0G1G" becomes "01". setText does
        // not emit textEdited, so the correction does not call this method again.
        QString cleaned = text;
        cleaned.remove(c);
        mac_->setText(cleaned);
        mac_->setCursorPosition(static_cast<int>(cleaned.size()));
        return;
    }
}

CSetIpPage::Values CSetIpPage::Shown() const
{
    return {EditText(mac_), EditText(ip_), EditText(subnet_), EditText(gateway_)};
}

void CSetIpPage::Show(const Values& values)
{
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {mac_, &values.mac}, {ip_, &values.ip}, {subnet_, &values.subnetMask}, {gateway_, &values.gateway}};
    for (const auto& [edit, text] : fields)
        if (edit)
            edit->setText(QText(*text));
}

bool CSetIpPage::Differs() const
{
    // Upper and lower case count as equal, so retyping a hardware address in the other case sends
    // nothing. The addresses go through PlainAddress first, the same form Apply stores in sent_.
    const Values shown = Shown();
    const auto differs = [](const std::string& a, const std::string& b) { return UpperCase(a) != UpperCase(b); };
    return differs(PlainAddress(shown.ip), remembered_.ip) ||
           differs(PlainAddress(shown.gateway), remembered_.gateway) ||
           differs(PlainAddress(shown.subnetMask), remembered_.subnetMask) || differs(shown.mac, remembered_.mac);
}

std::string CSetIpPage::Message(int which, const char* key) const
{
    const std::string text = PageText(key);
    // A text in the page's own section wins over the built-in one. Without a network object the
    // result may be empty.
    return !text.empty() || !Network() ? text : Network()->MessageText(static_cast<CNetworkPrinter::Message>(which));
}

int CSetIpPage::ShowMessage(const std::string& text, uint32_t style)
{
    return ShowSystemMessageBox(this, text, context_.env.Model().programName, style, context_.env.Options().rightAlign);
}

bool CSetIpPage::Apply(AfterApply after)
{
    const Values shown = Shown();
    // The hardware address is only required to be present, while the three addresses must each
    // pass IsValidIP. A refusal leaves the fields as typed so they can be corrected.
    if (shown.mac.empty() || !CNetworkPrinter::IsValidIP(shown.ip) || !CNetworkPrinter::IsValidIP(shown.subnetMask) ||
        !CNetworkPrinter::IsValidIP(shown.gateway)) {
        ShowMessage(Message(CNetworkPrinter::kSetIpFail, "FIXED_SETIP_FAIL_MSG"), message_box::kIconQuestion);
        return false;
    }
    // The same converted values are shown in the question and sent, so the user confirms exactly
    // what the device gets.
    const Values values{shown.mac, PlainAddress(shown.ip), PlainAddress(shown.subnetMask), PlainAddress(shown.gateway)};
    const bool rightToLeft = context_.env.Options().rightAlign;
    const std::string confirm = profile_text::FilledIn(Message(CNetworkPrinter::kSetIpConfirm, "FIXED_SETIP_CONFIRM_MSG"),
                                       {IsolatedRun(values.ip, rightToLeft), IsolatedRun(values.subnetMask, rightToLeft),
                                        IsolatedRun(values.gateway, rightToLeft)});
    if (ShowMessage(confirm, message_box::kOkCancel | message_box::kIconQuestion) != message_box::kIdOk)
        return false;
    if (!Search())
        return false;
    // Values and next step are kept in members because the answer arrives after this method has
    // returned. Both must be set before StartWork, whose callback reads sent_.
    sent_ = values;
    after_ = after;
    const bool started = StartWork(kWmSetIpDone, [this](WorkDone done) {
        return Search()->StartSetIp(sent_.mac, sent_.ip, sent_.subnetMask, sent_.gateway, std::move(done));
    });
    // When the work does not start, the failure is handled here at once, with the same warning and
    // restored fields as a refusal by the device.
    if (!started) {
        context_.env.Log().Write("Page [%s]: the address settings were not sent", SectionName().c_str());
        Applied(false);
    }
    return started;
}

void CSetIpPage::HandleMessage(uint32_t message, uintptr_t param, const std::string& text)
{
    if (message != kWmSetIpDone) {
        CSearchPage::HandleMessage(message, param, text);
        return;
    }
    // Waiting ends before Applied, which opens a message box and may start another search.
    StopWaiting();
    Applied(param != 0);
}

void CSetIpPage::Applied(bool done)
{
    if (!done) {
        ShowMessage(Message(CNetworkPrinter::kSetIpFail, "FIXED_SETIP_FAIL_MSG"), message_box::kIconWarning);
        // The fields go back to the last known settings, so Differs no longer sees the rejected
        // ones.
        Show(remembered_);
        return;
    }
    ShowMessage(Message(CNetworkPrinter::kSetIpSuccess, "FIXED_SETIP_SUCCESS_MSG"), message_box::kIconInformation);
    // Search() needs no check here: Apply returns before any sending when there is none.
    Search()->ClearMatchedNetwork();
    // The accepted values become the new baseline before the next step runs. If only the gateway
    // was changed and Next pressed, Apply stores kNext, the answer 1 leads here, and MakePort
    // finishes the page.
    remembered_ = sent_;
    switch (after_) {
    case AfterApply::kSearchAgain: StartSearch(); break;
    case AfterApply::kLaunchEws: OpenEws(); break;
    case AfterApply::kNext: MakePort(); break;
    }
}

void CSetIpPage::LaunchEws()
{
    if (Differs())
        Apply(AfterApply::kLaunchEws);
    else
        OpenEws();
}

void CSetIpPage::OpenEws()
{
    const std::string ip = PlainAddress(EditText(ip_));
    // A missing network object counts as 1, one of the three results for which no web page is
    // opened.
    const int checked = Network() ? Network()->CheckIP(ip, true, false) : 1;
    if (checked != 1 && checked != 2 && checked != 4096)
        PostCommandOf("CT_OPEN_URL", "http://" + ip);
}

void CSetIpPage::Next()
{
    if (Differs())
        Apply(AfterApply::kNext);
    else
        MakePort();
}

void CSetIpPage::MakePort()
{
    const std::string ip = PlainAddress(EditText(ip_));
    {
        const WaitCursor wait;
        // The inner block ends the wait cursor before the page changes. If the port cannot be
        // made, the method returns with the page still open and no port recorded as chosen.
        if (!Network() || !Network()->SetTcpIpPort(ip, "IP_" + ip, false))
            return;
    }
    // The name must be the one given to SetTcpIpPort, "IP_" followed by the address, or the chosen
    // port would not be the one just made.
    UseChosenPort(context_.env.Paths(), Printers(), "IP_" + ip);
    context_.env.Paths().SetIP(ip);
    if (openEwsAfterNext_)
        PostCommandOf("CT_OPEN_URL", "http://" + ip);
    EndPage(true);
}
