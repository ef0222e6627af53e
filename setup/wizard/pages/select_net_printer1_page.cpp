/*
 * Lets the user choose a port in one of three ways and creates or connects it on Next. EnterPage
 * forgets the earlier choice, then shows the matches the search already has or starts a new
 * search. The radio buttons set kind_, the list sets selection_, and UpdateNext derives from these
 * and the edits whether Next is on. Each list row carries the index of its entry in the search's
 * results, which is how Next finds the printer again. Only a port that was really obtained reaches
 * UseChosenPort.
 */
#include "wizard/pages/select_net_printer1_page.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "printers/network_printer.h"
#include "printers/printer_search.h"
#include "wizard/pages/port_choice.h"
#include "wizard/pages/printer_browser.h"
#include "wizard/wait_cursor.h"
#include "wizard/wizard_style.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

constexpr int kRadioTcpIp = 1034;
constexpr int kRadioUnc = 1035;
constexpr int kRadioAddPort = 1038;
constexpr int kSetIpButton = 1078;
constexpr int kUncTitle = 1049;
constexpr int kUncBrowse = 1037;
constexpr int kMaxAddressLength = 15;

// Column 0 of each row holds under this role the printer's index in the search's results, or
// kNoEntry for the row that stands for no found printer.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kNoEntry = -1;

}  // namespace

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
    // Rebuilt on each call, so that a control no longer configured drops out and none is listed
    // twice.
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
        // The control is hidden and also kept out of configured_, as SelectKind would otherwise
        // show it again with the UNC group.
        if (id == 1053 && platform18) {
            if (control)
                control->hide();
            continue;
        }
        if (ConfigureFixedControl(key, control))
            configured_.push_back(control);
    }
    // Browse is off on this platform, so the UNC name has to be typed.
    if (platform18)
        if (QWidget* browse = TemplateControl(kUncBrowse))
            browse->setEnabled(false);
    OnClicked(TemplateControl(kUncBrowse), [this]() { BrowseSharedPrinters(); });
    if (address_)
        address_->setMaxLength(kMaxAddressLength);
    OnClicked(TemplateControl(kRadioTcpIp), [this]() { SelectKind(kTcpIpOrLocal); });
    OnClicked(TemplateControl(kRadioUnc), [this]() { SelectKind(kUnc); });
    OnClicked(TemplateControl(kRadioAddPort), [this]() { SelectKind(kNewPort); });
    OnClicked(update_, [this]() { StartSearch(); });
    OnClicked(next_, [this]() { Next(); });
    OnClicked(setIp_, [this]() {
        CommandRecord record;
        if (ReadFixedCommand("FIXED_BTN_SETIP", record))
            PostCommand(record);
    });
    if (list_) {
        // Drops the connections of an earlier call, which would otherwise run RowSelected twice
        // for each change.
        disconnect(list_, nullptr, this, nullptr);
        connect(list_, &QTreeWidget::itemSelectionChanged, this, [this]() { RowSelected(); });
    }
    for (QLineEdit* edit : {uncName_, portName_}) {
        if (edit) {
            disconnect(edit, nullptr, this, nullptr);
            // textChanged also reports text set by code, so a path taken from the printer browser
            // turns Next on as well.
            connect(edit, &QLineEdit::textChanged, this, [this]() { UpdateNext(); });
        }
    }
    if (address_) {
        disconnect(address_, nullptr, this, nullptr);
        // textEdited reports only what the user types. With textChanged, clearing the edit in
        // EnterPage could run AddressEdited and leave a bare "IP_" as the port name.
        connect(address_, &QLineEdit::textEdited, this, [this]() { AddressEdited(); });
    }
    return true;
}

bool CSelectNetPrinter1Page::EnterPage(const std::string& parameter)
{
    CWizardPage::EnterPage(parameter);
    // The options are looked for as parts of the text in either case, so "no_local,off_wireless"
    // sets both.
    const std::string upper = UpperCase(parameter);
    noLocal_ = upper.find("NO_LOCAL") != std::string::npos;
    wirelessOff_ = upper.find("OFF_WIRELESS") != std::string::npos;
    ForgetChosenPort(context_.env.Paths(), Printers());
    for (QLineEdit* edit : {uncName_, portName_, address_})
        if (edit)
            edit->clear();
    if (list_)
        list_->clearSelection();
    // Set by hand too, since clearSelection signals nothing when no row was selected.
    selection_ = kNoRow;
    if (auto* first = qobject_cast<QAbstractButton*>(TemplateControl(kRadioTcpIp)))
        first->setChecked(true);
    // setChecked does not emit clicked, so the button's handler does not run and the group has to
    // be switched here.
    SelectKind(kTcpIpOrLocal);
    EnableNext(false);
    // Matches from an earlier search are shown at once; the user can still search again with the
    // update button.
    if (Search() && Search()->MatchedNetwork())
        SearchResults(true);
    else
        StartSearch();
    return true;
}

void CSelectNetPrinter1Page::SelectKind(Kind kind)
{
    kind_ = kind;
    // Indexed by the value of Kind, so the order must match the enum: kUnc is 1 and shows the
    // second group.
    const std::vector<int> groups[] = {
        {1050, 1052, 1031, 1032, 1078},
        {1049, 1053, 1036, 1037},
        {1051, 1054, 1043, 1047, 1039, 1048},
    };
    for (int group = 0; group < 3; ++group)
        for (int id : groups[group])
            if (QWidget* control = TemplateControl(id)) {
                // A control shows only if it belongs to the chosen group and the configuration has
                // it.
                const bool configured =
                    std::find(configured_.begin(), configured_.end(), control) != configured_.end();
                control->setVisible(group == kind && configured);
            }
    // What Next depends on differs between the kinds, so it is worked out again after each switch.
    UpdateNext();
}

void CSelectNetPrinter1Page::UpdateNext()
{
    switch (kind_) {
    case kTcpIpOrLocal: EnableNext(selection_ != kNoRow); break;
    case kUnc: EnableNext(uncName_ && !uncName_->text().isEmpty()); break;
    case kNewPort: EnableNext(portName_ && !portName_->text().isEmpty()); break;
    }
}

// A port name the user typed is kept; an empty one, or one of the IP_
// form, follows the address.
void CSelectNetPrinter1Page::AddressEdited()
{
    const std::string address = PlainAddress(EditText(address_));
    if (portName_ && (portName_->text().isEmpty() || portName_->text().startsWith(QStringLiteral("IP_"))))
        portName_->setText(QText("IP_" + address));
    // Must follow setText: that runs UpdateNext, which looks at the name alone and would turn Next
    // on for an unfinished address.
    EnableNext(CNetworkPrinter::IsValidIP(address));
}

void CSelectNetPrinter1Page::BrowseSharedPrinters()
{
    if (!Network())
        return;
    std::vector<machine::SharedPrinter> printers;
    {
        // The block ends before the browser opens, so the wait cursor covers only the listing of
        // the printers.
        const WaitCursor wait;
        printers = Network()->SharedPrinters();
    }
    const QWidget* title = TemplateControl(kUncTitle);
    CPrinterBrowser browser(this, context_.env.Model().programName,
                            title ? StdText(title->property("text").toString()) : std::string(), printers,
                            context_.env.Options().rightAlign);
    // A cancelled browser leaves the name already in the edit as it was.
    if (const std::optional<std::string> path = browser.Choose(); path && uncName_) {
        uncName_->setText(QText(*path));
        UpdateNext();
    }
}

void CSelectNetPrinter1Page::SearchResults(bool found)
{
    if (!list_)
        return;
    // Clearing and filling the list would otherwise run RowSelected on a half-built list; for that
    // reason selection_ is reset by hand and UpdateNext is called at the end.
    const QSignalBlocker quiet(list_);
    list_->clear();
    selection_ = kNoRow;
    std::string localName;
    if (!context_.env.DataProfile().GetString("NETWORK_PRINTER_INFO", "LOCAL_PRINTER_NAME", localName) ||
        localName.empty())
        localName = context_.env.Model().programName;
    std::string notFound = PageText("FIXED_NOT_FOUND_PORT_MSG");
    if (notFound.empty())
        notFound = "FILE:";
    bool localAdded = false;
    bool networkAdded = false;
    // A failed search counts as an empty result, so the list can still get its row for the local
    // port.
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
        // The index in the full results, not the row number: if entry 0 is skipped and entry 1
        // matches, the first row carries 1.
        item->setData(0, kEntryRole, static_cast<int>(i));
        (printer.network ? networkAdded : localAdded) = true;
    }
    // Without a local printer among the matches, one row still offers the local choice, unless the
    // page was entered with NO_LOCAL. It carries kNoEntry and makes Next end the page without a
    // port.
    if (!localAdded && !noLocal_) {
        auto* item = new QTreeWidgetItem(list_, {QText(localName), QText(notFound)});
        item->setData(0, kEntryRole, kNoEntry);
    }
    const std::string wireless = PageText("WIRELESS_DLG");
    // The wireless dialog comes up only when no network printer was listed, the wireless option is
    // on, the page was entered without OFF_WIRELESS and the section names a dialog.
    if (!networkAdded && context_.env.Options().wireless && !wirelessOff_ && !wireless.empty())
        PostCommandOf("CT_DO_MODAL", wireless);
    if (setIp_)
        setIp_->setEnabled(networkAdded);
    UpdateNext();
}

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

// Turns the selected row into a port. On false, `port` is left as it was, which Next sees as an
// empty port and stays on the page.
bool CSelectNetPrinter1Page::NextFoundRow(std::string& port, bool& local)
{
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    const int index = rows.isEmpty() ? kNoEntry : rows.first()->data(0, kEntryRole).toInt();
    const std::vector<FoundPrinter> printers = Search() ? Search()->Results() : std::vector<FoundPrinter>{};
    // The results are fetched anew here, so the stored index is checked against their present
    // size; kNoEntry, being -1, fails too.
    if (index < 0 || index >= static_cast<int>(printers.size()))
        return false;
    const FoundPrinter& printer = printers[static_cast<size_t>(index)];
    if (!printer.network) {
        // For a local printer the result's address is itself the port, so nothing is created.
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

void CSelectNetPrinter1Page::Next()
{
    std::string port;
    bool local = false;
    {
        const WaitCursor wait;
        switch (kind_) {
        case kUnc:
            // The UNC path itself becomes the port, but only once the connection is made.
            if (Network() && Network()->ConnectUNC(EditText(uncName_)))
                port = EditText(uncName_);
            break;
        case kNewPort: {
            // Brought to the same plain form as in AddressEdited, so that a name derived from the
            // address agrees with the address used.
            const std::string address = PlainAddress(EditText(address_));
            if (Network() && Network()->SetTcpIpPort(address, EditText(portName_), false)) {
                port = EditText(portName_);
                context_.env.Paths().SetIP(address);
            }
            break;
        }
        case kTcpIpOrLocal:
            // Ends the page without UseChosenPort, so the port stays forgotten as EnterPage left
            // it.
            if (selection_ == kNotFoundRow) {
                EndPage(false);
                return;
            }
            // The command is built from FIXED_NEXT: its type is kept, and its third parameter
            // becomes the first one of the command posted.
            if (selection_ == kEmptyRow) {
                CommandRecord next;
                ReadFixedCommand("FIXED_NEXT", next);
                CommandRecord record;
                record.type = next.type;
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
    UseChosenPort(context_.env.Paths(), Printers(), port);
    // Ends with false for a local port, as the not-found row does, and with true for a found
    // network printer, a UNC path or a new TCP/IP port.
    EndPage(!local);
}
