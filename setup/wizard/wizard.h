// The wizard: the one frame window of the installer. It owns the pages
// (made from the configure file's dialog sections, all at start or each on
// first use), shows one at a time, sizes and places itself around the page
// shown, and handles the private messages of the wizard as Qt events. Every
// command a page or control gives goes through the command interpreter.
//
// Threads: everything here runs on the GUI thread. Workers reach the
// wizard only through CQtUiPort, which posts events or makes a blocking
// queued call.
#pragma once

#include "wizard/controls/bitmap_lookup.h"
#include "wizard/page_context.h"
#include "wizard/wizard_event.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCmdOperator;
class CInstallEnv;
class CProgressWindow;
class CWizardPage;

class CWizard : public QWidget, public CWizardMessageTarget {
    Q_OBJECT
public:
    CWizard(CInstallEnv& env, CCmdOperator& commands);
    ~CWizard() override;

    // Stores the start section, runs its START_CMD and, with PRECREATE_DLG,
    // creates the pages its DIALOGS section lists. False for an empty name.
    bool InitWizard(const std::string& startSection);
    // Shows the page of that index (-1: the current one) and enters it with
    // the parameter; false for an index outside the list, and while another
    // page change is under way (one page is entered per change).
    bool ShowPage(int index, const std::string& parameter);
    // The index of the page of a dialog section, created when needed; -1
    // when the section does not exist or is of no page kind.
    int FindOrAddPage(const std::string& section);
    int AddPage(const std::string& section);
    void RefreshAllPages();
    // CT_DO_MODAL: the page of the section as a modal dialog, the wizard
    // and the background disabled meanwhile; a section of no page kind
    // does nothing.
    void RunModalPage(const std::string& section);
    CWizardPage* GetCurrentPage() const;
    CWizardPage* Page(int index) const;
    int PageCount() const { return static_cast<int>(pages_.size()); }
    int CurrentIndex() const { return current_; }
    void RunEndCommands();
    // The run is cancelled: every page's workers stop (CWizardPage::StopWork).
    void StopPageWork();
    void BlockClose() { closeBlocked_ = true; }
    bool IsCloseBlocked() const { return closeBlocked_; }
    bool IsCancelBlocked() const { return cancelBlocked_; }
    const std::string& StartSection() const { return startSection_; }

    // WM_WIZARD_OPEN_DIALOG: next (-2), back (-1), or the page named by
    // `text` ("NAME" or "NAME - parameter"); an empty text shows the
    // current page again. True when a page was shown.
    bool OpenDialog(intptr_t which, const std::string& text);
    // WM_WIZARD_START: runs the start section's command, or ends the run.
    void Start(bool initialised);
    void EnableWizard(bool enable, bool bringToFront);
    void Activate();
    void SetRightToLeft(bool rightToLeft);
    // The background window that BACKGROUND_DLG of DLG_COMMON names, made
    // and shown under the wizard; false when there is none.
    bool CreateBackgroundWindow();
    CWizardPage* BackgroundWindow() const { return background_.get(); }
    // The progress window of a configure section (CHANGE_LANG_WIN ...),
    // shown centred until closed; false when the section does not exist.
    bool ShowProgressWindow(const std::string& section);
    void CloseProgressWindow();
    CProgressWindow* ProgressWindow() const { return progress_.get(); }

    void HandleMessage(uint32_t message, uintptr_t param, const std::string& text) override;

    QColor BackgroundColour() const { return backgroundColour_; }
    CInstallEnv& Env() const { return env_; }
    CCmdOperator& Commands() const { return commands_; }
    CPageContext& Context() { return context_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceFrame(const CWizardPage& page);
    void SetCloseBox(bool shown);
    void ApplyFrameFlags();

    CInstallEnv& env_;
    CCmdOperator& commands_;
    CBitmapLookup bitmaps_;
    CPageContext context_;
    std::string startSection_;
    std::vector<CWizardPage*> pages_;  // children of the wizard
    int current_ = 0;
    bool changingPage_ = false;  // within ShowPage
    bool resizeOnNextShow_ = true;
    bool closeBlocked_ = false;
    bool cancelBlocked_ = false;
    bool fullScreen_ = false;
    bool closeBoxShown_ = true;
    QColor backgroundColour_;
    std::unique_ptr<CWizardPage> background_;
    std::unique_ptr<CProgressWindow> progress_;
};
