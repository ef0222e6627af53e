// The dialog templates of the pages, the message box and the start-up
// window, built in code: each control with its id, kind, text and
// rectangle in dialog units. A created control carries its id as its Qt
// object name ("1004") and its text as its accessible name, so tests,
// accessibility tools and support scripts find it.
#pragma once

#include <QRect>
#include <QSize>

#include <span>

class QWidget;

enum class TemplateControlKind {
    PushButton, DefaultPushButton, CheckBox, RadioButton, Static, ProgressBar, ListView,
    RichEdit, Icon,
    Edit  // a one-line text field
};

struct TemplateControl {
    int id;
    TemplateControlKind kind;
    const char* text;
    QRect dialogUnits;
    bool hidden = false;
    bool disabled = false;
};

struct DialogTemplate {
    int id;
    QSize dialogUnits;
    std::span<const TemplateControl> controls;
};

// Template ids of the page kinds and the program's own windows.
inline constexpr int kTemplateBackground = 102;
inline constexpr int kTemplatePlain = 130;
inline constexpr int kTemplateStartup = 131;
inline constexpr int kTemplateMessageBox = 133;
inline constexpr int kTemplateLicense = 149;
inline constexpr int kTemplateFinish = 138;

// Null for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);
// The template's size in pixels (a 130 template for an unknown id).
QSize TemplatePixelSize(int id);
// Creates the template's controls as children of `dialog`.
void CreateTemplateControls(QWidget& dialog, int id);
// The control of that id among the dialog's children; null when absent.
QWidget* TemplateControlOf(const QWidget& dialog, int id);
