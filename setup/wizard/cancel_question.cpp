/*
 * Maps the configured kind to a message box, and the button pressed in it to a single yes or no on
 * ending the run.
 */
#include "wizard/cancel_question.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "wizard/message_dlg.h"

CCancelQuestion::CCancelQuestion(const CInstallEnv& env) : env_(env)
{
    std::string type;
    if (!env.ConfigureProfile().GetString("DLG_COMMON", "CANCEL_TYPE", type))
        return;
    // Upper-casing makes the comparison ignore case; a word that matches none of the three keeps
    // kResumeExit.
    type = UpperCase(type);
    if (type == "RESUME_EXIT")
        kind_ = kResumeExit;
    else if (type == "OK_CANCEL")
        kind_ = kOkCancel;
    else if (type == "NULL")
        kind_ = kNoQuestion;
}

std::string CCancelQuestion::Text() const
{
    std::string text;
    // An empty CANCEL_MSG counts as a missing one.
    if (env_.ConfigureProfile().GetString("CANCEL_DLG", "CANCEL_MSG", text) && !text.empty())
        return text;
    return kDefaultText;
}

bool CCancelQuestion::Ask(QWidget* owner) const
{
    if (kind_ == kNoQuestion)
        return true;
    CMessageDlg box(env_, owner);
    const bool yesNo = kind_ == kOkCancel;
    box.SetMessage(Text(), {}, yesNo ? CMessageDlg::kStyleYesNoWarning
                                     : CMessageDlg::kStyleResumeExitWarning);
    const int answer = box.ShowModal();
    // The button that ends the run is the first of the Yes/No box but the second of the other.
    return yesNo ? answer == CMessageDlg::kFirstButton : answer == CMessageDlg::kSecondButton;
}
