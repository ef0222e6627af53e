// The folder browser of the destination panel: a tree of the machine's
// writable drives (C: and the drives the root's `drives` table marks
// writable) with their folders, an edit box with the chosen folder in
// Windows form, OK and Cancel. Links are not offered, and a typed path
// that leaves its drive is refused, so only folders inside the machine
// root can be chosen.
//
// OK takes the edit box's text (trimmed of blanks, double quotes and tabs;
// "X:" becomes "X:\") and checks, in this order: the drive is a fixed
// drive of the machine, it has the package's free space (the
// no-free-space message), the folder exists or, after the not-found
// question, can be created (the cannot-create warning). A refused path
// keeps the browser open.
#pragma once

#include <QDialog>

#include <string>

class CInstallEnv;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CBrowseDirDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTreeId = 14145;
    static constexpr int kEditId = 14148;
    static constexpr size_t kPathSize = 260;
    static constexpr size_t kMaxCreatedPath = 150;

    explicit CBrowseDirDlg(CInstallEnv& env);

    // Reads the texts of the browser's section; the path starts as the
    // destination directory.
    bool Init(QWidget* owner, const std::string& section);
    // 1 when a folder was accepted, -1 otherwise.
    int Browse();
    const std::string& Path() const { return path_; }

    QLineEdit* Edit() const { return edit_; }
    QTreeWidget* Tree() const { return tree_; }
    QPushButton* OkButton() const { return ok_; }

public slots:
    void accept() override;

private:
    enum Validation { kRefused = 0, kExists = 1, kNotCreated = 2 };

    void FillDrives();
    void FillFolders(QTreeWidgetItem* item);
    void SelectPath(const std::string& path);
    void OnSelectionChanged();
    void OnEditChanged(const QString& text);
    void Refuse(bool clearPath);
    int Validate(const std::string& path);
    int ShowBox(const std::string& format, const std::string& path, uint32_t style);

    CInstallEnv& env_;
    std::string path_;
    bool accepted_ = false;
    std::string title_;
    std::string caption_;
    std::string notFoundFormat_;
    std::string cannotCreateFormat_;
    QLabel* titleLabel_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* ok_ = nullptr;
};
