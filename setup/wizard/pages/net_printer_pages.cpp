/*
 * Lets the user choose the port a printer will use: a found printer, a shared printer name or a
 * new TCP/IP port, and can change the IP settings of a network device first. InitPageControls
 * wires the template controls; on the pages with a list, EnterPage clears the old choice and then
 * either shows the results already held or starts a search. List rows carry an index into
 * Search()->Results(), which turns a selection back into a printer. The Next handlers make or
 * connect the port, record it in the install paths and leave through EndPage.
 */
#include "wizard/pages/net_printer_pages.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "printers/my_printer.h"
#include "printers/network_printer.h"
#include "printers/printer_search.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wait_cursor.h"
#include "wizard/wizard_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

constexpr int kRadioTcpIp = 1034;
constexpr int kRadioUnc = 1035;
constexpr int kRadioAddPort = 1038;
constexpr int kSetIpButton = 1078;
constexpr int kUncBrowse = 1037;
constexpr int kMaxAddressLength = 15;
constexpr int kMaxPortNameLength = 32;
// Twelve hexadecimal digits without separators; CSetIpPage::MacEdited removes other characters.
constexpr int kMaxMacLength = 12;

// Message box styles and answers.
constexpr uint32_t kMbOkCancel = 0x1;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr int kIdOk = 1;

// Item data under this role holds the printer's index in Search()->Results(), or kNoEntry for the
// row that stands for no found printer.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kNoEntry = -1;

// Each "%s" of a configured text replaced by the next argument; the text
// comes from a package and is never used as a format.
std::string Filled(std::string text, std::initializer_list<std::string> arguments)
{
    size_t from = 0;
    for (const std::string& argument : arguments) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}

// Gives null when the template lacks the control or it is not a line edit, so callers test the
// pointer before use.
QLineEdit* EditOf(const CWizardPage& page, int id) { return qobject_cast<QLineEdit*>(page.TemplateControl(id)); }

// A missing field reads as empty text, the same as a field holding only spaces.
std::string EditText(const QLineEdit* edit) { return edit ? StdText(edit->text().trimmed()) : std::string(); }

// "a.b.c.d" as four numbers, leading zeros dropped; the text as it is
// when it is not four numbers.
std::string NormalisedAddress(const std::string& text)
{
    const QStringList parts = QText(text).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return text;
    QStringList numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok)
            return text;
        numbers << QString::number(value);
    }
    return StdText(numbers.join(QLatin1Char('.')));
}

}  // namespace

bool IsCompleteAddress(const QString& text)
{
    return CNetworkPrinter::IsValidIP(StdText(text.trimmed()));
}

// ---------------------------------------------------------------------------
// SELECT_NET_PRINTER.

CSelectNetPrinterPage::CSelectNetPrinterPage(CPageContext& context) : CSearchPage(context, kTemplateId) {}

bool CSelectNetPrinterPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    next_ = TemplateControl(kNextId);
    update_ = TemplateControl(kUpdateId);
    ConfigureList(2);
    ConfigureFixedControl("FIXED_UPDATE", update_);
    OnClicked(update_, [this]() { StartSearch(); });
    OnClicked(next_, [this]() { Next(); });
    if (list_) {
        // Drops the earlier connections from the list to this page, so running this method again
        // does not leave two handlers for one change.
        disconnect(list_, nullptr, this, nullptr);
        connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { RowChanged(item); });
    }
    return true;
}

bool CSelectNetPrinterPage::EnterPage(const std::string& parameter)
{
    CWizardPage::EnterPage(parameter);
    selection_ = -1;
    EnableNext(false);
    // Results that already hold a matched network printer are shown at once; otherwise a new
    // search is started.
    if (Search() && Search()->MatchedNetwork())
        SearchResults(true);
    else
        StartSearch();
    return true;
}

void CSelectNetPrinterPage::SearchResults(bool found)
{
    if (!list_)
        return;
    // Filling the list changes items, and each change would call RowChanged on a half-built list.
    // With the signals blocked, selection_ and the Next button have to be reset by hand below.
    const QSignalBlocker quiet(list_);
    list_->clear();
    selection_ = -1;
    EnableNext(false);
    if (!found || !Search())
        return;
    const std::vector<FoundPrinter> printers = Search()->Results();
    int rows = 0;
    // The limit counts the rows added, not the entries looked at, so unmatched printers do not use
    // it up.
    for (size_t i = 0; i < printers.size() && rows < kMaxRows; ++i) {
        if (!printers[i].matched)
            continue;
        auto* item = new QTreeWidgetItem(list_, {QText(printers[i].name), QText(printers[i].address)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // The index of the entry is stored because skipped printers make row and entry differ: if
        // entry 0 is unmatched and entry 1 matches, row 0 holds 1.
        item->setData(0, kEntryRole, static_cast<int>(i));
        ++rows;
    }
}

// Runs for every item change, checking and unchecking alike. A newly checked row becomes the
// selection; the whole list is then scanned, because Next stays enabled as long as some row is
// checked.
void CSelectNetPrinterPage::RowChanged(QTreeWidgetItem* item)
{
    if (item->checkState(0) == Qt::Checked)
        selection_ = item->data(0, kEntryRole).toInt();
    bool anyChecked = false;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        anyChecked = anyChecked || list_->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (!anyChecked)
        selection_ = -1;
    EnableNext(anyChecked);
}

void CSelectNetPrinterPage::Next()
{
    {
        // The inner block ends the wait cursor before EndPage leaves the page.
        const WaitCursor wait;
        std::string port;
        if (Search() && Search()->CreatePortForEntry(selection_, port))
            context_.env.Paths().SetPort(port);
    }
    EndPage(true);
}

// ---------------------------------------------------------------------------
// SELECT_NET_PRINTER1.

CSelectNetPrinter1Page::CSelectNetPrinter1Page(CPageContext& context) : CSearchPage(context, kTemplateId) {}

bool CSelectNetPrinter1Page::InitPageControls()
{
    CWizardPage::InitPageControls();
    next_ = TemplateControl(kNextId);
    update_ = TemplateControl(kUpdateId);
    uncName_ = EditOf(*this, 1036);
    address_ = EditOf(*this, 1043);
    portName_ = EditOf(*this, 1039);
    setIp_ = TemplateControl(kSetIpButton);
    const bool platform18 = context_.env.Paths().osDefine == "18";
    ConfigureFixedControl("FIXED_RADIO_TCPIP", TemplateControl(kRadioTcpIp));
    ConfigureFixedControl("FIXED_RADIO_UNC", TemplateControl(kRadioUnc));
    ConfigureFixedControl("FIXED_RADIO_ADDPORT", TemplateControl(kRadioAddPort));
    ConfigureList(2);
    // Emptied first, so a repeated set-up does not keep controls of an earlier run; SelectKind
    // shows only what is listed here.
    configured_.clear();
    const std::pair<const char*, int> groupControls[] = {
        {"FIXED_STATIC_SELECTPORT", 1050}, {"FIXED_STATIC_SELECTPORT_DESC", 1052}, {"FIXED_CTL_LIST", 1031},
        {"FIXED_UPDATE", 1032},           {"FIXED_BTN_SETIP", 1078},             {"FIXED_STATIC_UNC", 1049},
        {"FIXED_STATIC_UNC_DESC", 1053},   {"FIXED_EDIT_UNCNAME", 1036},          {"FIXED_BTN_UNCBROWSE", 1037},
        {"FIXED_STATIC_INSERT_IP", 1051},  {"FIXED_STATIC_INSERT_IP_DESC", 1054}, {"FIXED_EDIT_IP", 1043},
        {"FIXED_STATIC_IP", 1047},         {"FIXED_EDIT_PORTNAME", 1039},         {"FIXED_STATIC_PORTNAME", 1048},
    };
    for (const auto& [key, id] : groupControls) {
        QWidget* control = TemplateControl(id);
        // On this platform the description is hidden and left out of configured_, so SelectKind
        // does not bring it back when the shared printer group is chosen.
        if (id == 1053 && platform18) {
            if (control)
                control->hide();
            continue;
        }
        if (ConfigureFixedControl(key, control))
            configured_.push_back(control);
    }
    // SelectKind changes only visibility, so the browse button remains disabled when its group is
    // shown.
    if (platform18)
        if (QWidget* browse = TemplateControl(kUncBrowse))
            browse->setEnabled(false);
    if (address_)
        address_->setMaxLength(kMaxAddressLength);
    OnClicked(TemplateControl(kRadioTcpIp), [this]() { SelectKind(kTcpIpOrLocal); });
    OnClicked(TemplateControl(kRadioUnc), [this]() { SelectKind(kUnc); });
    OnClicked(TemplateControl(kRadioAddPort), [this]() { SelectKind(kNewPort); });
    OnClicked(update_, [this]() { StartSearch(); });
    OnClicked(next_, [this]() { Next(); });
    OnClicked(setIp_, [this]() {
        CommandRecord record;
        // The command is read at the moment of the click, and nothing is posted when the page
        // configures none.
        if (ReadFixedCommand("FIXED_BTN_SETIP", record))
            PostCommand(record);
    });
    if (list_) {
        disconnect(list_, nullptr, this, nullptr);
        connect(list_, &QTreeWidget::itemSelectionChanged, this, [this]() { RowSelected(); });
    }
    for (QLineEdit* edit : {uncName_, portName_}) {
        if (edit) {
            disconnect(edit, nullptr, this, nullptr);
            // textChanged also fires when the program sets or clears the text, so Next follows the
            // port name that AddressEdited fills in.
            connect(edit, &QLineEdit::textChanged, this, [this]() { UpdateNext(); });
        }
    }
    if (address_) {
        disconnect(address_, nullptr, this, nullptr);
        // textEdited fires only for typing by the user. With textChanged, clearing the field in
        // EnterPage would run AddressEdited and leave a bare "IP_" as the port name.
        connect(address_, &QLineEdit::textEdited, this, [this]() { AddressEdited(); });
    }
    return true;
}

// Starts the page afresh: the options come from the parameter, then the earlier port is forgotten,
// the fields are emptied and the first kind is chosen. The options must be read before
// SearchResults runs, since it filters the rows by them.
bool CSelectNetPrinter1Page::EnterPage(const std::string& parameter)
{
    CWizardPage::EnterPage(parameter);
    const std::string upper = UpperCase(parameter);
    noLocal_ = upper.find("NO_LOCAL") != std::string::npos;
    wirelessOff_ = upper.find("OFF_WIRELESS") != std::string::npos;
    CInstallPaths& paths = context_.env.Paths();
    if (Printers())
        Printers()->ClearSetPort();
    paths.portKnown = false;
    paths.port.clear();
    paths.ipAddress.clear();
    // Hands the port just emptied to the printers, so the clearing above has to come first.
    if (Printers())
        Printers()->SetAllPorts(paths.port, false);
    for (QLineEdit* edit : {uncName_, portName_, address_})
        if (edit)
            edit->clear();
    if (list_)
        list_->clearSelection();
    selection_ = kNoRow;
    if (auto* first = qobject_cast<QAbstractButton*>(TemplateControl(kRadioTcpIp)))
        first->setChecked(true);
    // setChecked does not emit clicked, so the click handler cannot be relied on to show the
    // group; the kind is selected here directly.
    SelectKind(kTcpIpOrLocal);
    EnableNext(false);
    if (Search() && Search()->MatchedNetwork())
        SearchResults(true);
    else
        StartSearch();
    return true;
}

// The groups stand in the order of the Kind values, so the kind serves as the group index: kUnc is
// 1 and shows 1049, 1053, 1036 and 1037. A new kind needs its group at the same position. Controls
// that are not configured stay hidden even in the chosen group.
void CSelectNetPrinter1Page::SelectKind(Kind kind)
{
    kind_ = kind;
    const std::vector<int> groups[] = {
        {1050, 1052, 1031, 1032, 1078},
        {1049, 1053, 1036, 1037},
        {1051, 1054, 1043, 1047, 1039, 1048},
    };
    for (int group = 0; group < 3; ++group)
        for (int id : groups[group])
            if (QWidget* control = TemplateControl(id)) {
                const bool configured =
                    std::find(configured_.begin(), configured_.end(), control) != configured_.end();
                control->setVisible(group == kind && configured);
            }
    UpdateNext();
}

void CSelectNetPrinter1Page::UpdateNext()
{
    // Each kind has its own condition: a selected row, a shared printer name or a port name.
    // Fields of the groups not shown have no say.
    switch (kind_) {
    case kTcpIpOrLocal: EnableNext(selection_ != kNoRow); break;
    case kUnc: EnableNext(uncName_ && !uncName_->text().isEmpty()); break;
    case kNewPort: EnableNext(portName_ && !portName_->text().isEmpty()); break;
    }
}

void CSelectNetPrinter1Page::AddressEdited()
{
    const QString text = address_->text().trimmed();
    if (portName_ && (portName_->text().isEmpty() || portName_->text().startsWith(QStringLiteral("IP_"))))
        portName_->setText(QStringLiteral("IP_") + text);
    // Must come last: setText above fires textChanged, and UpdateNext then enables Next for any
    // port name that is not empty. For "10.0.0." this line disables it again.
    EnableNext(IsCompleteAddress(text));
}

// Rebuilds the list from the matched printers. Local ones are left out under NO_LOCAL, network
// ones when their address is not valid, as the port is later made from that address. If no local
// printer was added and local ones are allowed, one extra row stands for the printer that was not
// found.
void CSelectNetPrinter1Page::SearchResults(bool found)
{
    if (!list_)
        return;
    // Keeps clear() from calling RowSelected during the rebuild; selection_ is therefore reset
    // here and Next is updated at the end.
    const QSignalBlocker quiet(list_);
    list_->clear();
    selection_ = kNoRow;
    std::string localName;
    // The name in the extra row comes from the data profile; a missing or empty value falls back
    // to the program name.
    if (!context_.env.DataProfile().GetString("NETWORK_PRINTER_INFO", "LOCAL_PRINTER_NAME", localName) ||
        localName.empty())
        localName = context_.env.Model().programName;
    std::string notFound = PageText("FIXED_NOT_FOUND_PORT_MSG");
    if (notFound.empty())
        notFound = "FILE:";
    bool localAdded = false;
    bool networkAdded = false;
    // A failed search is handled as an empty result, so the extra local row and the wireless
    // dialog below still get their turn.
    const std::vector<FoundPrinter> printers = found && Search() ? Search()->Results() : std::vector<FoundPrinter>{};
    for (size_t i = 0; i < printers.size(); ++i) {
        const FoundPrinter& printer = printers[i];
        if (!printer.matched)
            continue;
        if (!printer.network && noLocal_)
            continue;
        if (printer.network && !CNetworkPrinter::IsValidIP(printer.address))
            continue;
        auto* item = new QTreeWidgetItem(list_, {QText(printer.name), QText(printer.address)});
        item->setData(0, kEntryRole, static_cast<int>(i));
        (printer.network ? networkAdded : localAdded) = true;
    }
    if (!localAdded && !noLocal_) {
        auto* item = new QTreeWidgetItem(list_, {QText(localName), QText(notFound)});
        // RowSelected recognises the extra row by this value and turns it into kNotFoundRow.
        item->setData(0, kEntryRole, kNoEntry);
    }
    const std::string wireless = PageText("WIRELESS_DLG");
    // The wireless dialog is offered only when no network printer was listed, the wireless option
    // is on, OFF_WIRELESS was not given and the page names a dialog.
    if (!networkAdded && context_.env.Options().wireless && !wirelessOff_ && !wireless.empty())
        PostCommandOf("CT_DO_MODAL", wireless);
    if (setIp_)
        setIp_->setEnabled(networkAdded);
    // Goes through the current kind, so results that arrive while a shared name or port name is
    // being typed do not disable Next.
    UpdateNext();
}

// Sorts the selected row into the cases Next distinguishes. The empty name is tested before the
// stored index, so a row without a name counts as kEmptyRow whatever its index.
void CSelectNetPrinter1Page::RowSelected()
{
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    if (rows.isEmpty()) {
        selection_ = kNoRow;
    } else if (rows.first()->text(0).isEmpty()) {
        selection_ = kEmptyRow;
    } else {
        selection_ = rows.first()->data(0, kEntryRole).toInt() == kNoEntry ? kNotFoundRow : kFoundRow;
    }
    UpdateNext();
}

bool CSelectNetPrinter1Page::NextFoundRow(std::string& port, bool& local)
{
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    const int index = rows.isEmpty() ? kNoEntry : rows.first()->data(0, kEntryRole).toInt();
    const std::vector<FoundPrinter> printers = Search() ? Search()->Results() : std::vector<FoundPrinter>{};
    // Covers the missing selection, the extra row with -1 and an index beyond the present results.
    if (index < 0 || index >= static_cast<int>(printers.size()))
        return false;
    const FoundPrinter& printer = printers[static_cast<size_t>(index)];
    if (!printer.network) {
        port = printer.address;
        local = true;
        if (Network())
            Network()->DeleteNetPorts();
        return true;
    }
    const std::string name = "IP_" + printer.address;
    if (!Network() || !Network()->CreateTcpIpPort(name, printer.address, printer.mac))
        return false;
    port = name;
    context_.env.Paths().SetIP(printer.address);
    return true;
}

// Obtains the port for the chosen kind. port stays empty unless the step succeeded, and that alone
// decides whether the page is left. The rows without a found printer return early and set no port.
void CSelectNetPrinter1Page::Next()
{
    std::string port;
    bool local = false;
    {
        const WaitCursor wait;
        switch (kind_) {
        case kUnc:
            // A connected shared printer is used under its own name, so the typed name itself
            // becomes the port.
            if (Network() && Network()->ConnectUNC(EditText(uncName_)))
                port = EditText(uncName_);
            break;
        case kNewPort: {
            const std::string address = EditText(address_);
            if (Network() && Network()->SetTcpIpPort(address, EditText(portName_), false)) {
                port = EditText(portName_);
                context_.env.Paths().SetIP(address);
            }
            break;
        }
        case kTcpIpOrLocal:
            // No printer was found, so the page ends with false and no port is recorded.
            if (selection_ == kNotFoundRow) {
                EndPage(false);
                return;
            }
            if (selection_ == kEmptyRow) {
                CommandRecord next;
                ReadFixedCommand("FIXED_NEXT", next);
                CommandRecord record;
                record.type = next.type;
                // Posts a command of the same type as the configured Next command, with that
                // command's third parameter as its first.
                record.params[0] = next.params[2];
                PostCommand(record);
                return;
            }
            if (selection_ == kFoundRow)
                NextFoundRow(port, local);
            break;
        }
    }
    if (port.empty())
        return;  // the failure was reported; Next can be pressed again
    UsePort(port);
    // A local printer ends the page with false, a network printer, shared printer or new port with
    // true.
    EndPage(!local);
}

// ---------------------------------------------------------------------------
// ADD_TCPIP_PORT.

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

// The port is made here, so a wrong address is refused on this page.
void CAddTcpIpPortPage::Next()
{
    const std::string address = EditText(address_);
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
    // Reached only after the port was made; a failure returns above and leaves the install paths
    // as they were.
    UsePort(port);
    EndPage(true);
}

// ---------------------------------------------------------------------------
// SET_IP.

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
    for (QLineEdit* edit : {mac_, ip_, subnet_, gateway_})
        if (edit) {
            disconnect(edit, nullptr, this, nullptr);
            // textEdited ignores setText, so filling the fields from a selected row or cleaning
            // the MAC does not come back here. MacEdited runs first, so the buttons are judged by
            // the cleaned text.
            connect(edit, &QLineEdit::textEdited, this, [this, edit]() {
                if (edit == mac_)
                    MacEdited();
                UpdateButtons(false);
            });
        }
    OnClicked(update_, [this]() {
        StartSearch();
        // The values belong to the old list. Once they are cleared, UpdateButtons finds no
        // addresses and disables both buttons.
        for (QLineEdit* edit : {mac_, ip_, subnet_, gateway_})
            if (edit)
                edit->clear();
        UpdateButtons(true);
    });
    OnClicked(setConfigure_, [this]() { Apply(true); });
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
    openEwsAfterNext_ = UpperCase(parameter).find("CALL_EWS") != std::string::npos;
    CInstallPaths& paths = context_.env.Paths();
    if (Printers())
        Printers()->ClearSetPort();
    paths.portKnown = false;
    paths.port.clear();
    paths.ipAddress.clear();
    if (Printers())
        Printers()->SetAllPorts(paths.port, false);
    // Fields and remembered values are emptied together, so Differs finds no change until the user
    // types or selects something.
    remembered_ = {};
    Show({});
    // Any network printer already known is enough here, matched or not, because this page lists
    // devices whether or not they match.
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
    const QSignalBlocker quiet(list_);
    list_->clear();
    if (found && Search()) {
        const std::vector<FoundPrinter> printers = Search()->Results();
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
    if (index >= 0 && index < static_cast<int>(printers.size())) {
        const FoundPrinter& printer = printers[static_cast<size_t>(index)];
        // Keeps the device's present settings: Differs compares the fields with them, and Apply
        // restores them when sending fails.
        remembered_ = {printer.mac, printer.address, printer.subnetMask, printer.gateway};
        Show(remembered_);
    }
    UpdateButtons(true);
}

// After a list change a row must be selected; after typing a MAC is enough, so a device missing
// from the list can be entered by hand. Both cases also need all three addresses filled in. Their
// form is checked only in Apply.
void CSetIpPage::UpdateButtons(bool afterSelection)
{
    const Values shown = Shown();
    const bool addresses = !shown.ip.empty() && !shown.subnetMask.empty() && !shown.gateway.empty();
    const bool first = afterSelection ? list_ && !list_->selectedItems().isEmpty() : !shown.mac.empty();
    for (QWidget* button : {setConfigure_, ews_})
        if (button)
            button->setEnabled(first && addresses);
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
        QString cleaned = text;
        // Removes each occurrence of this character, not just the one found: "00:1B:A9" becomes
        // "001BA9" in one pass.
        cleaned.remove(c);
        mac_->setText(cleaned);
        // setText moves the cursor to the end in any case; setting it keeps that position explicit
        // after the text has become shorter.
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
    const Values shown = Shown();
    const auto differs = [](const std::string& a, const std::string& b) { return UpperCase(a) != UpperCase(b); };
    return differs(NormalisedAddress(shown.ip), remembered_.ip) ||
           differs(NormalisedAddress(shown.gateway), remembered_.gateway) ||
           differs(NormalisedAddress(shown.subnetMask), remembered_.subnetMask) || differs(shown.mac, remembered_.mac);
}

// Checks the fields, asks for confirmation, then sends the settings. False means nothing was
// changed or sending failed, and LaunchEws and Next then stop, so they do not go on with an
// address the device did not accept.
bool CSetIpPage::Apply(bool searchAgain)
{
    const Values shown = Shown();
    // A text configured for the page wins; otherwise the network object supplies its own, and
    // without that object the message is empty.
    const auto message = [this](CNetworkPrinter::Message which, const char* key) {
        const std::string text = PageText(key);
        return !text.empty() || !Network() ? text : Network()->MessageText(which);
    };
    const std::string caption = context_.env.Model().programName;
    const bool rightAlign = context_.env.Options().rightAlign;
    if (shown.mac.empty() || !IsCompleteAddress(QText(shown.ip)) || !IsCompleteAddress(QText(shown.subnetMask)) ||
        !IsCompleteAddress(QText(shown.gateway))) {
        ShowSystemMessageBox(this, message(CNetworkPrinter::kSetIpFail, "FIXED_SETIP_FAIL_MSG"), caption,
                             kMbIconQuestion, rightAlign);
        return false;
    }
    const Values values{shown.mac, NormalisedAddress(shown.ip), NormalisedAddress(shown.subnetMask),
                        NormalisedAddress(shown.gateway)};
    // The marks in the text are filled in the fixed order address, subnet mask, gateway, so a
    // configured text has to name them in that order.
    const std::string confirm = Filled(message(CNetworkPrinter::kSetIpConfirm, "FIXED_SETIP_CONFIRM_MSG"),
                                       {values.ip, values.subnetMask, values.gateway});
    if (ShowSystemMessageBox(this, confirm, caption, kMbOkCancel | kMbIconQuestion, rightAlign) != kIdOk)
        return false;
    bool done = false;
    {
        const WaitCursor wait;
        done = Network() && Network()->SetIP(values.mac, values.ip, values.subnetMask, values.gateway);
    }
    if (!done) {
        ShowSystemMessageBox(this, message(CNetworkPrinter::kSetIpFail, "FIXED_SETIP_FAIL_MSG"), caption,
                             kMbIconWarning, rightAlign);
        // Puts the last known settings back, so the fields do not show values the device refused.
        Show(remembered_);
        return false;
    }
    ShowSystemMessageBox(this, message(CNetworkPrinter::kSetIpSuccess, "FIXED_SETIP_SUCCESS_MSG"), caption,
                         kMbIconInformation, rightAlign);
    // The list pages reuse results while a matched network printer is held, and that entry still
    // describes the device before the change.
    if (Search())
        Search()->ClearMatchedNetwork();
    // From here on Differs compares with the new settings, so a following Next does not send them
    // again.
    remembered_ = values;
    // The settings button refreshes the list; LaunchEws and Next pass false because they go
    // straight on with the address in the field.
    if (searchAgain)
        StartSearch();
    return true;
}

void CSetIpPage::LaunchEws()
{
    if (Differs() && !Apply(false))
        return;
    const std::string ip = NormalisedAddress(EditText(ip_));
    // Without a network object the result counts as 1, one of the three values for which no page
    // is opened.
    const int checked = Network() ? Network()->CheckIP(ip, true, false) : 1;
    if (checked != 1 && checked != 2 && checked != 4096)
        PostCommandOf("CT_OPEN_URL", "http://" + ip);
}

// Sends changed settings first, then makes the port for the address now in the field. The port is
// recorded and the device's web page requested only after both succeeded.
void CSetIpPage::Next()
{
    std::string ip;
    {
        if (Differs() && !Apply(false))
            return;
        ip = NormalisedAddress(EditText(ip_));
        // Starts after Apply, so its message boxes appear without this wait cursor.
        const WaitCursor wait;
        if (!Network() || !Network()->SetTcpIpPort(ip, "IP_" + ip, false))
            return;
    }
    UsePort("IP_" + ip);
    context_.env.Paths().SetIP(ip);
    if (openEwsAfterNext_)
        PostCommandOf("CT_OPEN_URL", "http://" + ip);
    EndPage(true);
}
