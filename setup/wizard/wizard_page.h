// The base of every page of the wizard: a widget built from a dialog
// template and configured from its dialog section (caption, background,
// rectangle, placement, cancel blocking, the objects and shapes). The
// wizard drives a page only through the virtual operations below, which
// keep this order; pages of a kind override the ones they need.
#pragma once

#include "commands/command_record.h"
#include "wizard/page_config.h"
#include "wizard/page_context.h"

#include <QWidget>

#include <string>
#include <vector>

class QEventLoop;
class QLabel;

// What else ConfigureFixedControl does for a control.
enum class FixedControlKind { Plain, ColouredText, ListView, CheckBoxList };

class CWizardPage : public QWidget {
    Q_OBJECT
public:
    CWizardPage(CPageContext& context, int templateId);

    // An override ends with the base's LeavePage: a page that is left
    // cannot end itself any more (EndPage).
    virtual void LeavePage();
    virtual bool EnterPage(const std::string& parameter);
    virtual bool PreparePage();
    virtual bool RefreshDialog();
    virtual bool CreatePage(QWidget* parent);
    virtual bool SetConfig(const std::string& section);
    virtual bool IsCancelBlocked() const;
    virtual bool InitPageControls();
    // The run is cancelled: ends what the page runs on other threads and
    // waits until it has stopped. Pages without workers have nothing to do.
    virtual void StopWork() {}

    // Runs the page as a modal dialog (CT_DO_MODAL) until one of its
    // buttons ends it; true for OK, false for Cancel.
    bool RunModal();
    bool IsModal() const { return modal_; }
    void SetModal(bool modal) { modal_ = modal; }

    // Ends the page: posts its next command (primary, or without a second
    // target), else the same command type with the second target. Only an
    // entered page ends, once.
    void EndPage(bool primary);
    // Places and labels a template control from the object section a key
    // names; hides it and answers false when the key is absent.
    bool ConfigureFixedControl(const char* key, QWidget* control,
                               FixedControlKind kind = FixedControlKind::Plain);
    bool ReadFixedCommand(const char* key, CommandRecord& record);

    // Shows a text in the description object; empty: the normal description.
    void SetDescription(const std::string& text);
    // A control's command goes to the wizard, which runs it after this event.
    void PostCommand(const CommandRecord& record);
    // The private messages addressed to a page.
    virtual void HandleMessage(uint32_t message, uintptr_t param, const std::string& text);

    const CPageConfig& Config() const { return config_; }
    const std::string& SectionName() const { return config_.Section(); }
    const std::string& Caption() const { return config_.Caption(); }
    // The page's client rectangle: DLG_RECT, else the template's size.
    QRect PageRect() const;
    bool OwnRect() const { return config_.OwnRect(); }
    int PositionType() const { return config_.PositionType(); }
    bool IsEntered() const { return entered_; }
    int TemplateId() const { return templateId_; }
    QWidget* TemplateControl(int id) const;
    CPageContext& Context() const { return context_; }
    // The controls made from the configured objects, in creation order.
    const std::vector<QWidget*>& ObjectControls() const { return objectControls_; }

protected:
    // The command that EndPage posts (FIXED_NEXT).
    CommandRecord& NextCommand() { return nextCommand_; }
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

    CPageContext& context_;

private:
    // The hidden buttons of a modal page and what ends it.
    struct ModalButton {
        int id;
        const char* key;
        bool ok;
    };
    static const ModalButton kModalButtons[];

    void InitDialog();
    void CreateModalButtons();
    void ConfigureModalButtons();
    void EndModal(bool ok);
    void CreateObjectControls();
    void DestroyObjectControls();
    void ApplyDirection();

    int templateId_;
    CPageConfig config_;
    bool entered_ = false;
    CommandRecord nextCommand_;
    QLabel* description_ = nullptr;
    std::string normalDescription_;
    std::vector<QWidget*> objectControls_;
    bool modal_ = false;
    QEventLoop* modalLoop_ = nullptr;
    std::vector<CommandRecord> modalCommands_;  // by kModalButtons' order
};
