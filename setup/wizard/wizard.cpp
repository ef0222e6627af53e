/*
 * Runs the setup frame: it keeps the dialog pages, shows one at a time and turns posted messages
 * into commands and page changes. Pages are made at start-up or on first request and stay in
 * pages_, with current_ as the index of the one shown. InitWizard has to come before Start, as it
 * stores the section Start reads. OpenDialog works out which page is meant, FindOrAddPage finds or
 * makes it, and ShowPage does the change. The background, progress and modal windows stand outside
 * pages_ and have no parent.
 */
#include "wizard/wizard.h"

#include "commands/cmd_operator.h"
#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "profile/text.h"
#include "wizard/dialog_templates.h"
#include "wizard/page_kinds.h"
#include "wizard/progress_window.h"
#include "wizard/wizard_messages.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QScreen>

namespace {

// A light grey whose three colour bytes are equal, so their order does not matter.
constexpr DWORD kDefaultDialogColour = 0xF0F0F0;

// Trims the given characters at both ends and returns a string of its own, which may outlive the
// view passed in.
std::string TrimmedOf(std::string_view text, std::string_view characters)
{
    return std::string(profile_text::Trim(text, characters, characters));
}

}  // namespace

CWizard::CWizard(CInstallEnv& env, CCmdOperator& commands)
    : env_(env),
      commands_(commands),
      bitmaps_(env),
      context_{env, commands, *this, bitmaps_, nullptr}
{
    // The window class name of the run, so a support script finds the frame.
    setObjectName(QText(env.Model().programName + " Installer Program"));
    setWindowTitle(QText(env.Model().programName));
    // The default goes in before the read, whose result is not checked.
    DWORD colour = kDefaultDialogColour;
    env.ConfigureProfile().GetNumber("DLG_COMMON", "DLG_BACK_COLOR", colour);
    backgroundColour_ = ColourOf(colour);
}

// Defined here, where the window classes are complete, as deleting them through their smart
// pointers requires.
CWizard::~CWizard() = default;

// Returns false when no background is configured or it cannot be made. background_ is set only at
// the end, so the other methods test it before use.
bool CWizard::CreateBackgroundWindow()
{
    std::string section;
    if (!env_.ConfigureProfile().GetString("DLG_COMMON", "BACKGROUND_DLG", section) || section.empty())
        return false;
    auto background = std::make_unique<CWizardPage>(context_, kTemplateBackground);
    if (!background->SetConfig(section) || !background->CreatePage(nullptr))
        return false;
    // No taskbar entry of its own, and never above the wizard.
    background->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
    if (background->PositionType() == kPositionFullScreen) {
        background->setGeometry(screenArea);
    } else {
        const QRect page = background->PageRect();
        // Subtracting the centres gives the top left corner. On a 1920 x 1080 screen a 400 x 300
        // page at the origin goes to (959 - 199, 539 - 149) = (760, 390).
        background->setGeometry(QRect(screenArea.center() - page.center(), page.size()));
    }
    background->setEnabled(true);
    background->show();
    background_ = std::move(background);
    return true;
}

// Fails only on an empty start section. Trouble with the page list is logged and still counts as
// success, because FindOrAddPage makes a page when it is first asked for.
bool CWizard::InitWizard(const std::string& startSection)
{
    if (startSection.empty())
        return false;
    startSection_ = startSection;
    const CProfileFile& profile = env_.ConfigureProfile();
    std::string startCommand;
    // The start command runs before any page is built, and its result does not stop the start.
    if (profile.GetString(startSection_.c_str(), "START_CMD", startCommand))
        commands_.RunCommand("CT_COMMAND", startCommand.c_str());
    if (!env_.Options().precreateDialogs)
        return true;

    std::string dialogs;
    if (!profile.GetString(startSection_.c_str(), "DIALOGS", dialogs)) {
        env_.Log().Write("[%s] Get Dialogs fail !", startSection_.c_str());
        return true;
    }
    if (dialogs.empty()) {
        env_.Log().Write("Set Start Section Name Fail");
        return true;
    }
    std::string section;
    // DIALOGS names a section whose keys are the page names. Their order becomes the order of
    // pages_, which the next and previous page requests follow.
    if (!profile.FindPlatformSection(dialogs, section)) {
        env_.Log().Write("Invalid Dialogs section!!! [%s]", dialogs.c_str());
        return true;
    }
    std::vector<std::string> names;
    if (!profile.GetKeyList(section.c_str(), names)) {
        env_.Log().Write("[%s] Get Dialog Section fail!!", section.c_str());
        env_.Log().Write("Add Dialogs Fail");
        return true;
    }
    for (const std::string& name : names) {
        const std::string trimmed = TrimmedOf(name, " \t");
        // A blank name ends the list, so names after it are not created in advance.
        if (trimmed.empty())
            break;
        AddPage(trimmed);
    }
    return true;
}

// Returns the index of the new page or -1. It does not look for an existing page of that section;
// FindOrAddPage does that first.
int CWizard::AddPage(const std::string& section)
{
    std::unique_ptr<CWizardPage> page = CreatePageOfKind(section, context_);
    if (!page) {
        env_.Log().Write("%s Section is invalid dialog section", section.c_str());
        return -1;
    }
    page->SetConfig(section);
    if (!page->CreatePage(this)) {
        env_.Log().Write("Create Dialog Fail [%s]", section.c_str());
        return -1;
    }
    // A page waits hidden and disabled until ShowPage turns it on.
    page->hide();
    page->setEnabled(false);
    pages_.push_back(page.release());  // the wizard is its parent now
    return static_cast<int>(pages_.size()) - 1;
}

// An empty name means the page already shown, and -1 means no such section or no page could be
// made.
int CWizard::FindOrAddPage(const std::string& section)
{
    if (section.empty()) {
        env_.Log().Write("Dialog section is empty!!!");
        return current_;
    }
    std::string resolved;
    if (!env_.ConfigureProfile().FindPlatformSection(section, resolved))
        return -1;
    // Pages are kept under their resolved names, so the comparison needs the resolved name too,
    // without regard to case.
    for (size_t i = 0; i < pages_.size(); ++i)
        if (profile_text::EqualNoCase(pages_[i]->SectionName(), resolved))
            return static_cast<int>(i);
    return AddPage(resolved);
}

// Gives null for an index outside the list, so callers may pass -1 or one past the last page.
CWizardPage* CWizard::Page(int index) const
{
    return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

CWizardPage* CWizard::GetCurrentPage() const
{
    return Page(current_);
}

// Leaves the page shown, fits the frame to the new one and enters it. An index of -1 shows the
// current page again, which is then left and entered like any other. Returns false when there is
// no such page or a change is already running.
bool CWizard::ShowPage(int index, const std::string& parameter)
{
    if (index == -1)
        index = current_;
    CWizardPage* page = Page(index);
    if (!page)
        return false;
    // Leaving or entering a page may handle events meanwhile (a page that
    // waits for its threads): a second click on Back or Next then asks for
    // a change from a page that is already being left.
    if (changingPage_) {
        env_.Log().Write("A page change is under way: [%s] is not shown", page->SectionName().c_str());
        return false;
    }
    // The flag goes back to false on every way out from here, an exception included.
    const QScopedValueRollback changing(changingPage_, true);
    if (CWizardPage* leaving = GetCurrentPage()) {
        leaving->LeavePage();
        leaving->hide();
        leaving->setEnabled(false);
    }
    // Other pages keep the frame's present size and place, so it stays where the user has moved
    // it.
    if (page->OwnRect() || resizeOnNextShow_) {
        resizeOnNextShow_ = false;
        PlaceFrame(*page);
    }
    cancelBlocked_ = page->IsCancelBlocked();
    // Changing window flags hides a Qt window, so this and PlaceFrame have to come before show().
    SetCloseBox(!cancelBlocked_);
    page->PreparePage();
    page->move(0, 0);
    page->setEnabled(true);
    page->show();
    setEnabled(true);
    show();
    raise();
    setWindowTitle(QText(page->Caption()));
    page->update();
    page->setFocus(Qt::OtherFocusReason);
    page->EnterPage(parameter);
    // Set only after EnterPage returns: until then GetCurrentPage() still gives the page that was
    // left.
    current_ = index;
    return true;
}

// Three cases: a full-screen page covers the screen, a free one sets only the size, and others are
// also centred.
void CWizard::PlaceFrame(const CWizardPage& page)
{
    const QRect screenArea = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
    const QSize pageSize = page.PageRect().size();
    fullScreen_ = page.PositionType() == kPositionFullScreen;
    // The flags decide whether there is a title bar, so they are applied before the frame is
    // measured.
    ApplyFrameFlags();
    if (fullScreen_) {
        // Without a window manager (Xvfb, offscreen) a frameless window of
        // the screen's size is what full screen means.
        setGeometry(screenArea);
        return;
    }
    resize(pageSize);
    if (page.PositionType() == kPositionFree)
        return;
    // The frame counts as at least the page's size. A frame of 400 x 330 on a 1920 x 1080 screen
    // goes to (760, 375).
    const QSize frame = frameGeometry().size().expandedTo(pageSize);
    move(screenArea.x() + (screenArea.width() - frame.width()) / 2,
         screenArea.y() + (screenArea.height() - frame.height()) / 2);
}

void CWizard::SetCloseBox(bool shown)
{
    closeBoxShown_ = shown;
    ApplyFrameFlags();
}

// A caption with a system menu and, unless a page blocks it, the close box;
// a full-screen frame has none (Qt drops "frameless" beside title hints).
void CWizard::ApplyFrameFlags()
{
    Qt::WindowFlags flags = Qt::Window;
    if (fullScreen_)
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint;
    if (!fullScreen_ && closeBoxShown_)
        flags |= Qt::WindowCloseButtonHint;
    // Setting equal flags again would hide the window for nothing.
    if (flags != windowFlags())
        setWindowFlags(flags);
}

// Takes either a next or previous request, or a text with a page name and an optional parameter
// behind a dash.
bool CWizard::OpenDialog(intptr_t which, const std::string& text)
{
    if (which == kOpenNextPage)
        return ShowPage(current_ + 1, {});
    // On page 0 the index would become -1, which ShowPage reads as the current page, so the test
    // has to come first.
    if (which == kOpenPreviousPage)
        return current_ > 0 && ShowPage(current_ - 1, {});
    const std::string trimmed = TrimmedOf(text, " \t");
    if (trimmed.empty())
        return ShowPage(-1, {});
    std::string name = trimmed;
    std::string parameter;
    // Splits at the first dash: "NORMAL.LIST" - 2, with its quotes, gives the name NORMAL.LIST and
    // the parameter 2. Quotes are trimmed from the name only, and a page name cannot itself
    // contain a dash.
    if (const size_t dash = trimmed.find('-'); dash != std::string::npos) {
        name = TrimmedOf(std::string_view(trimmed).substr(0, dash), " \t\"");
        parameter = TrimmedOf(std::string_view(trimmed).substr(dash + 1), " \t");
    }
    const int index = FindOrAddPage(name);
    // A failed lookup has to stop here, as ShowPage would take -1 for the current page.
    return index != -1 && ShowPage(index, parameter);
}

// Runs the first command of the start section, or ends the program if initialising failed.
void CWizard::Start(bool initialised)
{
    if (!initialised) {
        env_.Log().Write("Initializing fail");
        commands_.RunCommand("CT_APP_TERMINATE");
        return;
    }
    // The direction is set before the first command, so a page that command opens already has it.
    if (env_.Options().rightAlign)
        SetRightToLeft(true);
    const CProfileFile& profile = env_.ConfigureProfile();
    const char* section = startSection_.c_str();
    CommandRecord record;
    if (!profile.GetString(section, "CMD_TYPE", record.type)) {
        commands_.RunCommand("CT_OPEN_DLG", "");
        return;
    }
    const char* const params[] = {"CMD_PARAM1", "CMD_PARAM2", "CMD_PARAM3"};
    for (size_t i = 0; i < std::size(params); ++i) {
        // A new string for each parameter, so a missing key cannot take over the value before it.
        std::string value;
        profile.GetString(section, params[i], value);
        record.params[i] = CommandRecord::Field(value);
    }
    commands_.Dispatch(record);
}

// The page is not added to pages_ and is destroyed on return. The early returns come before the
// wizard is disabled, so a page that cannot be made leaves it usable.
void CWizard::RunModalPage(const std::string& section)
{
    std::unique_ptr<CWizardPage> page = CreatePageOfKind(section, context_);
    if (!page)
        return;
    page->SetModal(true);
    page->SetConfig(section);
    if (!page->CreatePage(nullptr))
        return;
    // A title bar without a close box, so the title bar offers no way to close the page.
    page->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const QRect area = page->PageRect();
    const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
    page->setGeometry(QRect(screenArea.center() - area.center(), area.size()));
    page->setEnabled(true);
    EnableWizard(false, false);
    page->RunModal();
    EnableWizard(true, false);
}

bool CWizard::ShowProgressWindow(const std::string& section)
{
    // The old window goes first, so after a failure no progress window is left.
    CloseProgressWindow();
    if (!env_.ConfigureProfile().HasSection(section))
        return false;
    auto window = std::make_unique<CProgressWindow>(context_);
    if (!window->SetConfig(section) || !window->CreatePage(nullptr))
        return false;
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
    const QRect area = window->PageRect();
    window->setGeometry(QRect(screenArea.center() - area.center(), area.size()));
    window->setEnabled(true);
    window->show();
    progress_ = std::move(window);
    return true;
}

void CWizard::CloseProgressWindow()
{
    progress_.reset();
}

void CWizard::RefreshAllPages()
{
    constexpr uintptr_t kRefreshShare = 90;
    // Announces the share and the number of pages, then steps once per page: three pages give
    // Step(90, 3) and three times Step(0, 0).
    if (progress_)
        progress_->Step(kRefreshShare, pages_.size());
    for (CWizardPage* page : pages_) {
        page->RefreshDialog();
        // Tested again on each turn, as progress_ may have been reset while the page refreshed.
        if (progress_)
            progress_->Step(0, 0);
    }
}

void CWizard::RunEndCommands()
{
    commands_.RunEndCommands();
}

void CWizard::StopPageWork()
{
    // Goes through hidden pages too, since work begun on one may still be running.
    for (CWizardPage* page : pages_)
        page->StopWork();
}

// Switches the frame and its background together, so neither takes input while a modal page is
// open.
void CWizard::EnableWizard(bool enable, bool bringToFront)
{
    setEnabled(enable);
    if (background_)
        background_->setEnabled(enable);
    if (enable && bringToFront)
        Activate();
}

void CWizard::Activate()
{
    if (!isVisible())
        return;
    // The background is raised first so that the wizard ends up above it.
    if (background_)
        background_->raise();
    raise();
    activateWindow();
}

void CWizard::SetRightToLeft(bool rightToLeft)
{
    // Child pages inherit the direction from the frame, unless they set one themselves.
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

// Messages for the frame are handled here and others go to the page shown; with no page they are
// dropped.
void CWizard::HandleMessage(uint32_t message, uintptr_t param, const std::string& text)
{
    switch (message) {
    case kWmWizardRunCommand: commands_.RunPostedCommand(); break;
    case kWmWizardCancel: commands_.RunCommand("CT_DLG_CANCEL"); break;
    case kWmWizardEnable: EnableWizard(true, param != 0); break;
    // The parameter travels unsigned and is cast back, as OpenDialog compares it with signed
    // request values.
    case kWmWizardOpenPage: OpenDialog(static_cast<intptr_t>(param), text); break;
    case kWmWizardActivate: Activate(); break;
    case kWmWizardStart: Start(param != 0); break;
    default:
        // The rest belong to the page shown.
        if (CWizardPage* page = GetCurrentPage())
            page->HandleMessage(message, param, text);
        break;
    }
}

bool CWizard::event(QEvent* event)
{
    // The type test makes the cast below valid; other events go on to QWidget.
    if (event->type() == CWizardEvent::Type()) {
        const auto* message = static_cast<CWizardEvent*>(event);
        HandleMessage(message->Message(), message->Param(), message->Text());
        return true;
    }
    return QWidget::event(event);
}

// The close box never closes the wizard: it asks the cancel question,
// unless a page blocks it.
void CWizard::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // Two separate blocks: ShowPage sets cancelBlocked_ anew for each page, while closeBlocked_
    // does not depend on the page here.
    if (closeBlocked_ || cancelBlocked_)
        return;
    // Posted and not run here, so closeEvent has returned before the cancel command starts.
    QCoreApplication::postEvent(this, new CWizardEvent(kWmWizardCancel, 0, {}));
}
