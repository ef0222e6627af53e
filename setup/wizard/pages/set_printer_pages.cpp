/*
 * Two pages that let the user settle names, ports, sharing and the default among the printers.
 * CSetPrinterPage builds a row of widgets for each printer record in rows_, and its Next checks
 * the rows one after another and writes each back with PutPrinterData. CSetPrinter1Page handles a
 * single name and asks whether that printer becomes the default. Handlers in the list capture a
 * row number, so rows_ must keep its order until EnterPage rebuilds it. Refused input gives a
 * warning and leaves the page open.
 */
#include "wizard/pages/set_printer_pages.h"

#include "app/install_run.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "items/item.h"
#include "log/log.h"
#include "machine/spooler.h"
#include "printers/my_printer.h"
#include "profile/text.h"
#include "wizard/pages/choice_buttons.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wizard_style.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr uint32_t kMbIconWarning = 0x30;
// A share name of full length is cut to this many characters before a number is added to tell it
// from another.
constexpr size_t kShareBaseLength = 7;

// The names of a list whose names each end with a zero byte.
std::vector<std::string> NamesOf(const std::string& list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < list.size()) {
        // The last name may lack its zero byte, so the end is limited to the list's size. For "A",
        // two zero bytes and "B" the empty piece is skipped and the result is A and B.
        const size_t end = std::min(list.find('\0', start), list.size());
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string Trimmed(const QString& text)
{
    const std::string bytes = StdText(text);
    return std::string(profile_text::Trim(bytes, " \t", " \t"));
}

// Widgets of the rows are named by their control number in decimal: the name field of row 2 gets
// kNameEditBase + 2.
QString IdName(int id) { return QString::number(id); }

}  // namespace

// ---------------------------------------------------------------------------
// SET_PRINTER.

CSetPrinterPage::CSetPrinterPage(CPageContext& context) : CWizardPage(context, kTemplateId) {}

bool CSetPrinterPage::InitPageControls()
{
    CWizardPage::InitPageControls();
    list_ = qobject_cast<QTreeWidget*>(TemplateControl(kListId));
    server_ = qobject_cast<QCheckBox*>(TemplateControl(kServerId));
    if (list_) {
        ConfigureFixedControl("FIXED_CTL_LIST", list_, FixedControlKind::ListView);
        std::string section;
        Config().GetObjectSection("FIXED_CTL_LIST", section);
        QStringList titles;
        for (const char* key : {"COLUMN_NAME_0", "COLUMN_NAME_1", "COLUMN_NAME_2", "COLUMN_NAME_3"}) {
            std::string title;
            // A missing section still yields four titles, empty ones, so the captions stay matched
            // to their columns.
            if (!section.empty())
                context_.env.ConfigureProfile().GetString(Config().KeySection(section, key).c_str(), key, title);
            titles << QText(title);
        }
        list_->setColumnCount(4);
        list_->setHeaderLabels(titles);
        list_->setRootIsDecorated(false);
        // The cells hold their own editing widgets, so selecting a row would have no meaning.
        list_->setSelectionMode(QAbstractItemView::NoSelection);
    }
    ConfigureFixedControl("FIXED_INSTALL_SERVER", server_);
    if (server_) {
        disconnect(server_, nullptr, this, nullptr);
        // clicked is emitted for the user's action and not by setChecked, so EnterPage can clear
        // the box without running SetAllShares.
        connect(server_, &QAbstractButton::clicked, this, [this](bool on) { SetAllShares(on); });
    }
    if (auto* next = qobject_cast<QAbstractButton*>(TemplateControl(kNextId))) {
        // This drops every receiver of clicked, not only this page, so that Next alone decides
        // when the page ends.
        disconnect(next, &QAbstractButton::clicked, nullptr, nullptr);
        connect(next, &QAbstractButton::clicked, this, [this]() { Next(); });
    }
    return true;
}

bool CSetPrinterPage::EnterPage(const std::string& parameter)
{
    CWizardPage::EnterPage(parameter);
    if (!list_)
        return false;
    // The rows hold plain pointers to widgets that the list owns and deletes when cleared, so they
    // are dropped first.
    rows_.clear();
    list_->clear();
    rows_.reserve(CMyPrinter::kMaxPrinters);
    std::vector<std::string> ports;
    CMyPrinter* printers = context_.printers;
    if (printers) {
        std::string portList;
        int count = 0;
        if (printers->GetPortList(portList, count))
            ports = NamesOf(portList);
    }
    std::string tooltip;
    context_.env.ConfigureProfile().GetString(SectionName().c_str(), "STR_TOOLTIP_INSTALL_SERVER", tooltip);
    if (server_ && !tooltip.empty())
        server_->setToolTip(QText(tooltip));
    // Records without a name are passed over, so a row's number can differ from its printer index.
    // If only records 0 and 2 have names, they become rows 0 and 1.
    for (int i = 0; printers && i < CMyPrinter::kMaxPrinters; ++i) {
        PrinterData record;
        if (printers->GetPrinterData(i, record) && !record.printerName.empty())
            AddPrinterRow(record, ports);
    }
    if (server_) {
        // Sharing everything at once is offered only when at least one record brings a share name.
        const bool anyShare = std::any_of(rows_.begin(), rows_.end(),
                                          [](const Row& row) { return !row.record.shareName.empty(); });
        server_->setEnabled(anyShare);
        server_->setChecked(false);
    }
    return true;
}

void CSetPrinterPage::AddPrinterRow(const PrinterData& record, const std::vector<std::string>& systemPorts)
{
    // Taken before the row is added, so it is the row's zero-based index. The handlers below
    // capture this number and not a reference, which would depend on the vector's storage staying
    // put.
    const int number = static_cast<int>(rows_.size());
    Row& row = rows_.emplace_back();
    row.record = record;
    auto* item = new QTreeWidgetItem(list_);

    row.name = new QLineEdit(QText(record.printerName));
    row.name->setObjectName(IdName(kNameEditBase + number));
    row.name->setMaxLength(kMaxNameLength);
    list_->setItemWidget(item, 0, row.name);

    // Each row works on its own copy of the ports, so a port added for one printer does not appear
    // for the others. The comparison ignores case: with USB001 listed, a record with usb001 adds
    // no second entry.
    std::vector<std::string> ports = systemPorts;
    const bool known = std::any_of(ports.begin(), ports.end(), [&](const std::string& port) {
        return UpperCase(port) == UpperCase(record.port);
    });
    if (!known && !record.port.empty())
        ports.push_back(record.port);
    std::sort(ports.begin(), ports.end());
    row.port = new QComboBox;
    row.port->setObjectName(IdName(kPortListBase + number));
    for (const std::string& port : ports)
        row.port->addItem(QText(port));
    // The position is looked up after sorting, since sorting moves the entries. MatchFixedString
    // ignores case, as the test above does; without a match the first port is selected.
    const int selected = row.port->findText(QText(record.port), Qt::MatchFixedString);
    row.port->setCurrentIndex(std::max(selected, 0));
    list_->setItemWidget(item, 1, row.port);

    // One default among the rows: the last row whose record is the
    // default, else the first.
    row.isDefault = new QRadioButton;
    row.isDefault->setObjectName(IdName(kDefaultRadioBase + number));
    // Automatic exclusion would keep the checked button from being cleared by code. The loops here
    // and in the click handler keep a single default instead.
    row.isDefault->setAutoExclusive(false);
    // Row 0 is checked at first and gives way to a later default record, because all the buttons
    // are cleared before the new one is set.
    if (record.isDefault || number == 0) {
        for (Row& other : rows_)
            if (other.isDefault)
                other.isDefault->setChecked(false);
        row.isDefault->setChecked(true);
    }
    connect(row.isDefault, &QAbstractButton::clicked, this, [this, number]() {
        // Clicking the button that is already on would switch it off, as it is not exclusive;
        // setting each button from its row number turns it on again.
        for (size_t i = 0; i < rows_.size(); ++i)
            rows_[i].isDefault->setChecked(static_cast<int>(i) == number);
    });
    list_->setItemWidget(item, 2, row.isDefault);

    // A cell takes one widget, so the box and the name field share a container.
    auto* shareCell = new QWidget;
    auto* layout = new QHBoxLayout(shareCell);
    layout->setContentsMargins(0, 0, 0, 0);
    row.share = new QCheckBox;
    row.share->setObjectName(IdName(kShareBoxBase + number));
    // A record without a share name cannot be ticked by itself. The name field opens only once its
    // box is ticked.
    row.share->setEnabled(!record.shareName.empty());
    row.shareName = new QLineEdit(QText(record.shareName));
    row.shareName->setObjectName(IdName(kShareEditBase + number));
    row.shareName->setMaxLength(kMaxShareLength);
    row.shareName->setEnabled(false);
    layout->addWidget(row.share);
    layout->addWidget(row.shareName, 1);
    list_->setItemWidget(item, 3, shareCell);

    // toggled also reports changes made by code, so SetAllShares reaches ShareToggled through
    // setChecked.
    connect(row.share, &QAbstractButton::toggled, this, [this, number](bool on) { ShareToggled(rows_[number], on); });
    connect(row.shareName, &QLineEdit::textEdited, this, [this, number]() {
        QLineEdit& edit = *rows_[number].shareName;
        // setText moves the caret to the end, so its place is restored after the change to
        // capitals. Otherwise typing in the middle of a name would jump to its end.
        const int caret = edit.cursorPosition();
        edit.setText(edit.text().toUpper());
        edit.setCursorPosition(caret);
        if (RemoveCharacters(edit, ",/\\")) {
            Warn("STR_WARNING_SHARE_NAME");
            edit.setFocus();
        }
    });
    connect(row.name, &QLineEdit::textEdited, this, [this, number]() {
        QLineEdit& edit = *rows_[number].name;
        // Unlike the share field, the name keeps its case, and text without a forbidden character
        // is not set again, which leaves the caret alone.
        if (RemoveCharacters(edit, "!,\\")) {
            Warn("STR_WARNING_PRINTER_NAME");
            edit.setFocus();
        }
    });
}

void CSetPrinterPage::ShareToggled(Row& row, bool on)
{
    row.shareName->setEnabled(on);
    row.shareName->setFrame(on);
    row.shareName->setFocus();
    if (on)
        row.shareName->selectAll();
}

void CSetPrinterPage::SetAllShares(bool on)
{
    // The rows are walked from last to first so that the focus ends in the first row's share name.
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        row->share->setChecked(on);
        // While everything is shared the single boxes are locked, so no row can be taken out until
        // the common box is cleared. The name fields remain editable.
        row->share->setEnabled(!on);
        row->shareName->setEnabled(on);
        if (on) {
            row->shareName->setFocus();
            row->shareName->selectAll();
        }
    }
}

bool CSetPrinterPage::RemoveCharacters(QLineEdit& edit, const char* characters)
{
    QString text = edit.text();
    const qsizetype before = text.size();
    for (const char* c = characters; *c; ++c)
        text.remove(QLatin1Char(*c));
    // Characters are only ever removed, so an equal length means an unchanged text. "A,B/C"
    // checked for comma and slash becomes "ABC" and gives true.
    if (text.size() == before)
        return false;
    edit.setText(text);
    return true;
}

void CSetPrinterPage::Warn(const char* key)
{
    std::string text;
    context_.env.ConfigureProfile().GetString(SectionName().c_str(), key, text);
    ShowSystemMessageBox(this, text, context_.env.Model().programName, kMbIconWarning,
                         context_.env.Options().rightAlign);
}

bool CSetPrinterPage::ReadPrinterRow(size_t row, const std::string& currentName, PrinterData& work)
{
    work = PrinterData{};
    // All pairs are compared, not just the given row, so a duplicate anywhere is found on the
    // first call from Next, before any record is written. Spaces or tabs around a name and its
    // case make no difference, and two cleared names count as equal.
    for (size_t a = 0; a < rows_.size(); ++a)
        for (size_t b = a + 1; b < rows_.size(); ++b)
            if (UpperCase(Trimmed(rows_[a].name->text())) == UpperCase(Trimmed(rows_[b].name->text())))
                return false;
    const Row& own = rows_[row];
    const std::string name = Trimmed(own.name->text());
    if (context_.printers && context_.printers->IsPrinterNameUsed(name, currentName))
        return false;
    work.printerName = name;
    work.port = StdText(own.port->currentText());
    work.isDefault = own.isDefault->isChecked();
    work.share = own.share->isChecked();
    // An unshared row gives an empty candidate, which skips the numbering and leaves
    // work.shareName empty.
    std::string candidate = work.share ? Trimmed(own.shareName->text().left(kMaxShareLength)) : std::string();
    if (!candidate.empty()) {
        // The number is always added to this base and never to an earlier attempt, so a second
        // clash gives LASER2 and not LASER12.
        const std::string base = candidate.size() == kMaxShareLength ? candidate.substr(0, kShareBaseLength) : candidate;
        int counter = 0;
        for (size_t above = 0; above < row; ++above) {
            // Only rows above are compared, so the upper row keeps its name and the lower one
            // changes. Their fields count even when their boxes are not ticked.
            if (!profile_text::EqualNoCase(Trimmed(rows_[above].shareName->text()), candidate))
                continue;
            candidate = base + std::to_string(++counter);
            // The new name is written into the field so that rows further down compare with it.
            // With three rows named LASER, the second becomes LASER1; the third clashes with
            // LASER, then with LASER1, and ends as LASER2.
            own.shareName->setText(QText(candidate));
            // The largest size_t wraps to 0 at the loop's increment. The full scan is needed
            // because the new candidate may equal a row already passed.
            above = static_cast<size_t>(-1);  // scan again from the first row
        }
    }
    work.shareName = candidate;
    return true;
}

void CSetPrinterPage::Next()
{
    CMyPrinter* printers = context_.printers;
    // Each row is checked and written before the next one is read. If a later row is refused, the
    // earlier records already hold their new values, and the next press compares against those.
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        PrinterData work;
        // A false result covers both a name shared by two rows and one that IsPrinterNameUsed
        // reports as taken, so a single warning serves both.
        if (!ReadPrinterRow(i, row.record.printerName, work)) {
            Warn("STR_WARNING_SAME_PRINTER");
            return;
        }
        // Names the spooler would refuse stay on the page.
        if (!work.printerName.empty() && !machine::IsValidPrinterName(work.printerName)) {
            Warn("STR_WARNING_PRINTER_NAME");
            row.name->setFocus();
            return;
        }
        // A ticked row with an empty field falls back on the recorded share name; if there is none
        // either, sharing is switched off. This must come before the validity check, which would
        // otherwise judge an empty name.
        if (work.share && work.shareName.empty())
            work.shareName = row.record.shareName;
        if (work.share && work.shareName.empty())
            work.share = false;
        if (work.share && !machine::IsValidShareName(work.shareName)) {
            Warn("STR_WARNING_SHARE_NAME");
            row.shareName->setFocus();
            return;
        }
        row.record.isDefault = work.isDefault;
        row.record.share = work.share;
        // A cleared field leaves the recorded name in place.
        if (!work.printerName.empty())
            row.record.printerName = work.printerName;
        if (!work.port.empty()) {
            // The port is marked for setting only when it differs by more than case. The
            // comparison has to come before the record takes the new port.
            if (UpperCase(work.port) != UpperCase(row.record.port))
                row.record.setPort = true;
            row.record.port = work.port;
        }
        // An unticked row gives an empty name here, so the record keeps its share name and only
        // its share flag goes off.
        if (!work.shareName.empty())
            row.record.shareName = work.shareName;
        // The item's record carries the choice to its installer.
        if (context_.installRun)
            context_.installRun->Items().RecordPrinterShare(row.record.itemIndex, row.record.share);
        if (printers)
            printers->PutPrinterData(row.record);
    }
    EndPage(true);
}

// ---------------------------------------------------------------------------
// SET_PRINTER1.

CSetPrinter1Page::CSetPrinter1Page(CPageContext& context) : CWizardPage(context, kTemplateId) {}

bool CSetPrinter1Page::InitPageControls()
{
    CWizardPage::InitPageControls();
    name_ = qobject_cast<QLineEdit*>(TemplateControl(kNameId));
    yes_ = qobject_cast<QAbstractButton*>(TemplateControl(kYesId));
    no_ = qobject_cast<QAbstractButton*>(TemplateControl(kNoId));
    const CProfileFile& profile = context_.env.ConfigureProfile();
    ConfigureFixedControl("FIXED_EDIT_SETDEFAULT", name_);
    ConfigureFixedControl("FIXED_STATIC_SETDEFAULT", TemplateControl(kQuestionId), FixedControlKind::ColouredText);
    ConfigureFixedControl("FIXED_RADIO_0", yes_);
    ConfigureFixedControl("FIXED_RADIO_1", no_);
    std::string radioSection;
    DWORD initial = 0;
    // Both buttons take their colour and the initial choice from the first button's section.
    // Without that section the choice is 0; any RADIO_INIT other than 0 counts as 1.
    if (Config().GetObjectSection("FIXED_RADIO_0", radioSection)) {
        profile.GetNumber(Config().KeySection(radioSection, "RADIO_INIT").c_str(), "RADIO_INIT", initial);
        DWORD colour = 0;
        if (profile.GetColor(Config().KeySection(radioSection, "BACK_COLOR").c_str(), "BACK_COLOR", colour)) {
            SetButtonBackground(yes_, colour);
            SetButtonBackground(no_, colour);
        }
    }
    SetRadioChoice(yes_, no_, initial != 0 ? 1 : 0);
    // The warnings are read once here and kept, since NameEdited and Next both use them.
    invalidNameText_.clear();
    usedNameText_.clear();
    profile.GetString(SectionName().c_str(), "FIXED_MSG_PRINTERNAME", invalidNameText_);
    profile.GetString(SectionName().c_str(), "FIXED_MSG_SAMEPRINTER", usedNameText_);
    if (name_) {
        name_->setMaxLength(kMaxNameLength);
        disconnect(name_, nullptr, this, nullptr);
        connect(name_, &QLineEdit::textEdited, this, [this]() { NameEdited(); });
    }
    if (auto* next = qobject_cast<QAbstractButton*>(TemplateControl(kNextId))) {
        disconnect(next, &QAbstractButton::clicked, nullptr, nullptr);
        connect(next, &QAbstractButton::clicked, this, [this]() { Next(); });
    }
    setWindowTitle(QText(context_.env.Model().programName));
    return true;
}

bool CSetPrinter1Page::EnterPage(const std::string& parameter)
{
    CWizardPage::EnterPage(parameter);
    // The name at entry is kept because Next needs the old name to find the printer it renames.
    currentName_ = context_.printers ? context_.printers->GetDefaultDriverName() : std::string();
    if (name_) {
        name_->setText(QText(currentName_));
        name_->setCursorPosition(static_cast<int>(name_->text().size()));
    }
    // The yes and no buttons and their question are hidden when every printer on the machine is
    // one of those installed here, as no other printer could then be the default.
    const bool ask = !AllPrintersAreNew();
    for (int id : {kQuestionId, kYesId, kNoId})
        if (QWidget* control = TemplateControl(id))
            control->setVisible(ask);
    return true;
}

bool CSetPrinter1Page::AllPrintersAreNew() const
{
    if (!context_.printers)
        return false;
    std::string system;
    std::string installed;
    const int systemCount = context_.printers->MyGetPrinterInPC(system);
    const int installedCount = context_.printers->MyGetInstalledPrinter(installed);
    // If either list cannot be read the answer is false, so the user is asked rather than passed
    // over.
    if (systemCount == -1 || installedCount == -1)
        return false;
    const std::vector<std::string> systemNames = NamesOf(system);
    // With no printer on the machine there is nothing to choose between. Printers on the machine
    // but none in the installed list give false.
    if (systemNames.empty())
        return true;
    const std::vector<std::string> ours = NamesOf(installed);
    if (ours.empty())
        return false;
    // Every name on the machine must occur among the installed ones, whatever its case. With A and
    // B on the machine and only A installed the result is false and the question is shown.
    return std::all_of(systemNames.begin(), systemNames.end(), [&](const std::string& name) {
        return std::any_of(ours.begin(), ours.end(),
                           [&](const std::string& own) { return profile_text::EqualNoCase(own, name); });
    });
}

void CSetPrinter1Page::Warn(const std::string& text)
{
    ShowSystemMessageBox(this, text, context_.env.Model().programName, kMbIconWarning,
                         context_.env.Options().rightAlign);
}

void CSetPrinter1Page::NameEdited()
{
    QString text = name_->text();
    const qsizetype before = text.size();
    for (QChar c : {QLatin1Char('!'), QLatin1Char('\\'), QLatin1Char(',')})
        text.remove(c);
    // The usual edit ends here, with neither a warning nor a moved caret.
    if (text.size() == before)
        return;
    Warn(invalidNameText_);
    // The cleaned text is set after the warning closes. setText does not emit textEdited, so this
    // method does not run again for its own change.
    name_->setText(text);
    name_->setCursorPosition(static_cast<int>(text.size()));
    name_->setFocus();
}

void CSetPrinter1Page::Next()
{
    CMyPrinter* printers = context_.printers;
    // Without a name field the current name goes through the same checks and calls.
    const std::string newName = name_ ? Trimmed(name_->text()) : currentName_;
    // A name the spooler would refuse is asked for again, like a used one.
    const bool invalid = !machine::IsValidPrinterName(newName);
    // The format is judged first, so a name that fails both tests gets the invalid-name text.
    if (invalid || (printers && printers->IsPrinterNameUsed(newName, currentName_))) {
        Warn(invalid ? invalidNameText_ : usedNameText_);
        if (name_) {
            name_->setFocus();
            name_->selectAll();
        }
        return;
    }
    if (printers) {
        // The printer is renamed before the default is set, because SetDefaultPrinter is given the
        // new name. The record is renamed too, so that it can still be found under that name.
        printers->SetPrinterName(currentName_, newName);
        printers->RenamePrinterRecord(currentName_, newName);
        // A missing or unticked no button means yes. The button is read even while hidden, so its
        // initial choice then decides.
        const bool makeDefault = !no_ || !no_->isChecked();
        printers->SetDefaultPrinter(makeDefault ? newName : printers->StartDefaultPrinter());
    }
    EndPage(true);
}
