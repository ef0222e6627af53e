// The cancel confirmation behind CT_DLG_CANCEL (the close box and every
// Cancel button end there). Its kind is CANCEL_TYPE of DLG_COMMON, read
// once: RESUME_EXIT (the default), OK_CANCEL (a Yes/No box) or NULL (end
// without asking); its text is CANCEL_MSG of CANCEL_DLG.
#pragma once

#include <string>

class CInstallEnv;
class QWidget;

class CCancelQuestion {
public:
    enum Kind { kResumeExit = 0, kOkCancel = 1, kNoQuestion = 2 };
    static constexpr const char* kDefaultText =
        "Setup is not complete. If you quit the setup program now, the components you requested "
        "to add/remove will not be installed/uninstalled.\r\nYou may run the setup program at a "
        "later time to complete the operations.\r\nAre you sure you want to quit the setup?";

    explicit CCancelQuestion(const CInstallEnv& env);

    Kind GetKind() const { return kind_; }
    std::string Text() const;
    // True when the user chose to end the run.
    bool Ask(QWidget* owner) const;

private:
    const CInstallEnv& env_;
    Kind kind_ = kResumeExit;
};
