/*
 * Lets the user pick a folder from a tree that is read as it opens, or by typing; both ways end in
 * one shared path. Init has to run before Browse, since it supplies the starting path and the
 * message texts. Browse lists the drives, opens the tree towards that path and blocks in the modal
 * loop. OK leads to accept, which takes the edit box's text afresh and either refuses it, leaving
 * the dialog open, or sets the flag that Browse turns into its result.
 */
#include "wizard/destination/browse_dir_dlg.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "items/system_requirement.h"
#include "machine/directories.h"
#include "machine/paths.h"
#include "profile/text.h"
#include "ui/ui_port.h"
#include "wizard/qt_ui_port.h"
#include "wizard/wizard_style.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr uint32_t kStyleYesNoQuestion = 0x24;
constexpr uint32_t kStyleOkWarning = 0x30;
constexpr int kIdYes = 6;
constexpr unsigned kFixedDrive = 3;

// The free-space message of the package's requirements, owned by the browser.
class CBrowserMessages : public CNullUiPort {
public:
    CBrowserMessages(QWidget& owner, bool rightToLeft) : owner_(owner), rightToLeft_(rightToLeft) {}
    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override
    {
        return ShowSystemMessageBox(&owner_, text, caption, style, rightToLeft_);
    }

private:
    QWidget& owner_;
    bool rightToLeft_;
};

// A drive root already ends in a backslash and a folder does not: "C:\" and "Temp" give "C:\Temp",
// which with "a" gives "C:\Temp\a".
std::string ChildPath(const std::string& parent, const QString& name)
{
    return parent + (parent.ends_with('\\') ? "" : "\\") + StdText(name);
}

}  // namespace

CBrowseDirDlg::CBrowseDirDlg(CInstallEnv& env) : env_(env)
{
    setObjectName(QStringLiteral("browse folder"));
    auto* layout = new QVBoxLayout(this);
    titleLabel_ = new QLabel(this);
    titleLabel_->setWordWrap(true);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::number(kEditId));
    edit_->setMaxLength(static_cast<int>(kPathSize - 1));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QString::number(kTreeId));
    tree_->setHeaderHidden(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    layout->addWidget(titleLabel_);
    layout->addWidget(edit_);
    layout->addWidget(tree_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBrowseDirDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBrowseDirDlg::reject);
    connect(tree_, &QTreeWidget::itemExpanded, this, &CBrowseDirDlg::FillFolders);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CBrowseDirDlg::OnSelectionChanged);
    // textEdited fires for the user's typing but not for setText, so writing a selected folder
    // into the box does not come back through OnEditChanged.
    connect(edit_, &QLineEdit::textEdited, this, &CBrowseDirDlg::OnEditChanged);
    resize(360, 420);
}

bool CBrowseDirDlg::Init(QWidget* owner, const std::string& section)
{
    // The flags are passed along because setParent with a parent alone would drop the window flags
    // and embed the browser in its owner as a plain child.
    setParent(owner, windowFlags() | Qt::Dialog);
    path_ = env_.ExpandMacros(env_.Paths().destinationDir).substr(0, kPathSize - 1);
    const CProfileFile& profile = env_.ConfigureProfile();
    title_.clear();
    profile.GetString(section.c_str(), "DLG_TITLE", title_);
    profile.GetString(section.c_str(), "PATH_NOT_FOUND_MSG", notFoundFormat_);
    profile.GetString(section.c_str(), "CAN_NOT_CREATE_DIR_MSG", cannotCreateFormat_);
    caption_ = env_.Model().programName;
    titleLabel_->setText(QText(title_));
    setWindowTitle(QText(caption_));
    setLayoutDirection(env_.Options().rightAlign ? Qt::RightToLeft : Qt::LeftToRight);
    return true;
}

int CBrowseDirDlg::Browse()
{
    if (path_.ends_with(':'))
        path_ += '\\';
    accepted_ = false;
    FillDrives();
    // Selecting an item runs OnSelectionChanged, which overwrites path_ with the folder found. If
    // "C:\Apps\Tool" is wanted and just "C:\Apps" exists, the box filled next shows "C:\Apps".
    // When not even the drive is listed, path_ keeps its text.
    SelectPath(path_);
    edit_->setText(QText(path_));
    ok_->setEnabled(!path_.empty());
    exec();
    return accepted_ ? 1 : -1;
}

void CBrowseDirDlg::FillDrives()
{
    tree_->clear();
    for (const char letter : machine::WritableDriveLetters()) {
        if (machine::DriveType(letter) != kFixedDrive)
            continue;
        const std::string drive = std::string(1, letter) + ":\\";
        auto* item = new QTreeWidgetItem(tree_, QStringList(QText(drive)));
        item->setData(0, kPathRole, QText(drive));
        // The drive has no children yet, so the arrow is forced on; without it the user could not
        // open the item and trigger FillFolders.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

// Folders are read when their parent opens; links are left out, since
// they may lead out of the machine root.
void CBrowseDirDlg::FillFolders(QTreeWidgetItem* item)
{
    // Children already present mean the folder has been read, so reopening it neither repeats the
    // entries nor picks up changes on disk.
    if (item->childCount() > 0)
        return;
    const std::string parent = StdText(item->data(0, kPathRole).toString());
    const QDir host(QString::fromStdString(machine::ToHostPath(parent).string()));
    const QStringList names = host.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks |
                                                 QDir::Hidden,
                                             QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        auto* child = new QTreeWidgetItem(item, QStringList(name));
        child->setData(0, kPathRole, QText(ChildPath(parent, name)));
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // An arrow shown on trust is taken away once the folder turns out to have nothing to list.
    item->setChildIndicatorPolicy(names.isEmpty() ? QTreeWidgetItem::DontShowIndicator
                                                  : QTreeWidgetItem::ShowIndicator);
}

// Opens the tree down to the deepest existing folder of the path.
void CBrowseDirDlg::SelectPath(const std::string& path)
{
    // Empty parts are skipped, so "C:\Temp\" becomes "C:" and "Temp". Drive items read "C:\",
    // hence the backslash is removed from an item's text before comparing.
    const QStringList parts = QText(path).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QTreeWidgetItem* found = nullptr;
    for (const QString& part : parts) {
        QTreeWidgetItem* next = nullptr;
        const int count = found ? found->childCount() : tree_->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* candidate = found ? found->child(i) : tree_->topLevelItem(i);
            const QString name = candidate->text(0).remove(QLatin1Char('\\'));
            if (name.compare(part, Qt::CaseInsensitive) == 0)
                next = candidate;
        }
        if (!next)
            break;
        found = next;
        // The expanded signal calls FillFolders at once, so the next round already finds this
        // item's children to search.
        found->setExpanded(true);  // reads its folders
    }
    if (found)
        tree_->setCurrentItem(found);
}

void CBrowseDirDlg::OnSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    std::string path = selected.isEmpty() ? std::string()
                                          : StdText(selected.front()->data(0, kPathRole).toString());
    // No selection, or an item path without a drive, empties the path and so disables OK.
    if (path.size() < 2 || path[1] != ':')
        path.clear();
    path_ = path;
    ok_->setEnabled(!path.empty());
    edit_->setText(QText(path));
}

void CBrowseDirDlg::OnEditChanged(const QString& text)
{
    // Typing updates the path and OK but leaves the tree's selection where it was.
    path_ = StdText(text).substr(0, kPathSize - 1);
    ok_->setEnabled(!path_.empty());
}

// The browser stays open because accept returns after this without reaching QDialog::accept.
// Clearing the box emits no textEdited, so path_ is emptied by hand.
void CBrowseDirDlg::Refuse(bool clearPath)
{
    if (clearPath) {
        path_.clear();
        edit_->clear();
    }
    edit_->setFocus(Qt::OtherFocusReason);
}

void CBrowseDirDlg::accept()
{
    std::string path(profile_text::Trim(StdText(edit_->text()), " \"\t", " \"\t"));
    // Without the added backslash "C:" would have no root in the next step and be refused.
    if (path.size() == 2)
        path += '\\';
    path_ = path;
    const size_t slash = path.find('\\');
    const std::string root = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The root must be exactly letter, colon and backslash: "C:\Temp" gives "C:\", "\\host\share"
    // gives "\" and "Temp" gives nothing. The length test comes first, so the indexing after it
    // stays within the string.
    if (root.size() != 3 || root[1] != ':' || machine::DriveType(root[0]) != kFixedDrive ||
        !machine::IsOnWritableDrive(path)) {
        Refuse(true);
        return;
    }
    CBrowserMessages messages(*this, env_.Options().rightAlign);
    CSystemRequirement requirement(env_, messages);
    // Space is checked on the drive's root, because the folder itself may not exist until Validate
    // creates it.
    if (!requirement.CheckFreeSpace(root, true)) {
        Refuse(true);
        return;
    }
    // Here the typed text is kept for correction, whereas the drive and space refusals above wipe
    // it.
    if (Validate(path) != kExists) {
        Refuse(false);
        return;
    }
    accepted_ = true;
    QDialog::accept();
}

// A folder created here counts as kExists too, so accept needs to test for one value only.
int CBrowseDirDlg::Validate(const std::string& path)
{
    if (machine::DirectoryExists(path))
        return kExists;
    if (ShowBox(notFoundFormat_, path, kStyleYesNoQuestion) != kIdYes)
        return kRefused;
    // The length limits apply just to folders that must be created; an existing longer path has
    // already passed. A missing path of 151 characters goes straight to the warning, with no
    // attempt to create it.
    if (path.size() >= 3 && path.size() <= kMaxCreatedPath &&
        env_.Paths().CreateDirectoryChain(path))
        return kExists;
    ShowBox(cannotCreateFormat_, path, kStyleOkWarning);
    return kNotCreated;
}

int CBrowseDirDlg::ShowBox(const std::string& format, const std::string& path, uint32_t style)
{
    const bool rightToLeft = env_.Options().rightAlign;
    return ShowSystemMessageBox(this, profile_text::FilledIn(format, {IsolatedRun(path, rightToLeft)}), caption_, style,
                                rightToLeft);
}
