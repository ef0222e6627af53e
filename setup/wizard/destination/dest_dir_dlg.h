// The destination directory panel (a DEST_DIR. object): a child of its
// page on template 147 that shows the destination directory and offers a
// "..." button opening the folder browser (CBrowseDirDlg); an accepted
// folder becomes the destination. Its object section places the panel
// (POSITION, SIZE; hidden without POSITION), lays out its four controls
// (ICON_RECT, DESC_RECT with DESC_NAME, PATH_RECT, BROWSE_RECT with
// BROWSE_NAME; a control without its rectangle is hidden), may disable it
// (ENABLE = 0) and names the browser's section (BROWSE_DLG, else
// BROWSE_DIRECTORY).
//
// The message kWmUserDlgEnd with parameter 1, sent to the page's children
// when the item selection page is left other than by Next, puts the
// default destination back.
#pragma once

#include <QWidget>

#include <string>

class CInstallEnv;
class CWizardPage;
class QAbstractButton;
class QLabel;

class CDestDirDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 147;
    static constexpr int kIconId = 1068;
    static constexpr int kDescriptionId = 1002;
    static constexpr int kPathId = 1066;
    static constexpr int kBrowseId = 1067;

    explicit CDestDirDlg(CInstallEnv& env);

    // False, and nothing kept, without a page or a section name.
    bool SetOwner(CWizardPage* owner, const std::string& section);
    // Creates the controls as a child of the owner and lays them out.
    bool Create();

    const std::string& PathText() const { return pathText_; }
    void Browse();
    // kWmUserDlgEnd: 1 resets the destination; the result is 1.
    int OnDialogEnd(uintptr_t param);

protected:
    bool event(QEvent* event) override;

private:
    void LayOutControl(int id, const char* rectKey, const char* textKey);
    void ShowPath();
    std::string SectionOf(const char* key) const;

    CInstallEnv& env_;
    CWizardPage* owner_ = nullptr;
    std::string section_;
    std::string pathText_;
    bool enabled_ = true;
};
