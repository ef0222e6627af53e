// The installer's own message box (template 133): its button texts follow
// the run's language (BUTTON.OK, BUTTON.YES ... of the string file's
// MESSAGES), it reads right to left with the RIGHT_ALIGN option, and it
// sizes itself around its word-wrapped text.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class CInstallEnv;
class QPushButton;

class CMessageDlg : public QDialog {
    Q_OBJECT
public:
    // Results of ShowModal.
    static constexpr int kFirstButton = 1;   // OK, Yes, Resume
    static constexpr int kSecondButton = 2;  // Cancel, No, Exit
    // Styles with the system's flag layout: icon class in bits 4-7,
    // button set in bits 0-3.
    static constexpr uint32_t kStyleResumeExitWarning = 0x36;
    static constexpr uint32_t kStyleYesNoWarning = 0x34;

    enum class ButtonSet { Ok, OkCancel, YesNo, ResumeExit };
    static ButtonSet ButtonSetOf(uint32_t style);

    CMessageDlg(const CInstallEnv& env, QWidget* owner);

    // False for an empty text; the box is then not shown.
    bool SetMessage(const std::string& text, const std::string& caption, uint32_t style);
    int ShowModal();
    // WM_MSGBOX_ENABLE: false disables both buttons and blocks closing.
    void EnableButtons(bool enable);

    QPushButton* FirstButton() const { return first_; }
    QPushButton* SecondButton() const { return second_; }
    const QString& Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

public slots:
    void reject() override;

private:
    void LayOut();
    QString ButtonText(const char* key, const char* fallback) const;

    const CInstallEnv& env_;
    QPushButton* first_ = nullptr;
    QPushButton* second_ = nullptr;
    QString text_;
    QRect textRect_;
    uint32_t style_ = 0;
    bool closeBlocked_ = false;
};
