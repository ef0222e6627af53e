/*
 * Keeps the wizard's dialog templates as constant tables and builds Qt widgets from them. An id
 * leads through kTemplates to a size and a list of controls, both in dialog units that become
 * pixels only when a dialog asks for them. CreateTemplateControls names each widget after its
 * decimal control id, and TemplateControlOf finds it again by that name. The ids are therefore the
 * link between these tables and the dialog code, and changing one here breaks the lookups that use
 * it.
 */
#include "wizard/dialog_templates.h"

#include "wizard/wizard_style.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QWidget>

#include <array>

namespace {

using K = TemplateControlKind;

// Pages are 333 x 210 dialog units; the bottom row holds the buttons.
constexpr QSize kPageSize(333, 210);
// The two buttons stand 4 units apart (222 + 50 = 272, next at 276). The second ends at 326, which
// leaves a margin of 7 on the 333-unit page, the same right edge as the 319-wide lists starting at
// 7.
const QRect kNextButton(222, 188, 50, 14);
const QRect kSecondButton(276, 188, 50, 14);

// The count in the type must follow the rows: one row too many does not compile, while one too few
// leaves a default entry that CreateTemplateControls would still process.
const std::array<TemplateControl, 1> kDeviceConnect = {{
    {1004, K::DefaultPushButton, "Next>", kNextButton},
}};
const std::array<TemplateControl, 4> kCustom = {{
    {1009, K::ListView, "", QRect(7, 30, 319, 120)},
    {1077, K::CheckBox, "Check All", QRect(7, 154, 120, 10)},
    {1081, K::PushButton, "Change Param", QRect(150, 188, 66, 14)},
    {1004, K::DefaultPushButton, "Next", kNextButton},
}};
const std::array<TemplateControl, 2> kCopyFile = {{
    {1000, K::ProgressBar, "", QRect(7, 90, 319, 10)},
    {1028, K::PushButton, "Cancel", kSecondButton},
}};
const std::array<TemplateControl, 1> kInstall = {{
    {1013, K::PushButton, "cancel", kSecondButton, false, true},
}};
const std::array<TemplateControl, 3> kInstall1 = {{
    {1060, K::ProgressBar, "", QRect(7, 170, 319, 10)},
    {1061, K::Static, "State:", QRect(7, 30, 319, 10)},
    {1064, K::ListView, "", QRect(7, 44, 319, 120)},
}};
const std::array<TemplateControl, 4> kTestPage = {{
    {1017, K::CheckBox, "Check Box", QRect(7, 120, 200, 10), true},
    {1004, K::DefaultPushButton, "Next>", kNextButton},
    {1071, K::RadioButton, "Yes", QRect(7, 134, 100, 10), true},
    {1072, K::RadioButton, "No", QRect(7, 148, 100, 10), true},
}};
// Control ids are unique within one template only. 1071 is the "No" answer here and the "Yes"
// answer on the test page, and 1052 is a check box here but a text on template 141, so an id means
// nothing without its dialog.
const std::array<TemplateControl, 6> kFinish = {{
    {1021, K::CheckBox, "Online", QRect(7, 110, 200, 10)},
    {1019, K::DefaultPushButton, "End", kSecondButton},
    {1052, K::CheckBox, "Test Print", QRect(7, 124, 200, 10)},
    {1069, K::CheckBox, "Reboot", QRect(7, 138, 200, 10)},
    {1070, K::RadioButton, "Yes, I want to restart my computer now.", QRect(7, 152, 250, 10)},
    {1071, K::RadioButton, "No, I will restart my computer later.", QRect(7, 166, 250, 10)},
}};
// The five choices start without text, in rows 16 units apart from 40 to 104.
const std::array<TemplateControl, 6> kSelectType = {{
    {1054, K::RadioButton, "", QRect(20, 40, 280, 10)},
    {1055, K::RadioButton, "", QRect(20, 56, 280, 10)},
    {1056, K::RadioButton, "", QRect(20, 72, 280, 10)},
    {1057, K::RadioButton, "", QRect(20, 88, 280, 10)},
    {1058, K::RadioButton, "", QRect(20, 104, 280, 10)},
    {1004, K::DefaultPushButton, "Next", kNextButton},
}};
const std::array<TemplateControl, 4> kLicense = {{
    {1087, K::RichEdit, "", QRect(7, 30, 319, 120)},
    {1084, K::RadioButton, "Yes, I agree", QRect(7, 156, 200, 10)},
    {1085, K::RadioButton, "No, I don't agree", QRect(7, 170, 200, 10)},
    {1004, K::DefaultPushButton, "Next", kNextButton},
}};
// Both buttons have the same rectangle at 0,0, so they cover each other until they are moved; just
// their size of 50 x 14 is settled here.
const std::array<TemplateControl, 4> kMessageBox = {{
    {1079, K::DefaultPushButton, "OK", QRect(0, 0, 50, 14)},
    {1080, K::PushButton, "Cancel", QRect(0, 0, 50, 14)},
    {1006, K::Icon, "", QRect(7, 7, 21, 20)},
    {1008, K::Static, "", QRect(44, 7, 150, 20), true},
}};
// The destination panel's controls are laid out by its object section.
const std::array<TemplateControl, 4> kDestinationPanel = {{
    {1068, K::Icon, "", QRect(7, 7, 21, 20)},
    {1002, K::Static, "Description", QRect(36, 7, 205, 20)},
    {1066, K::Static, "Path", QRect(36, 34, 160, 12)},
    {1067, K::PushButton, "...", QRect(204, 32, 37, 14)},
}};
// The port and network printer pages.
const std::array<TemplateControl, 3> kSelectNetPrinter = {{
    {1031, K::ListView, "", QRect(7, 30, 319, 140)},
    {1032, K::PushButton, "Update", QRect(7, 188, 60, 14)},
    {1004, K::DefaultPushButton, "Next", kNextButton},
}};
// Three sets of controls overlap below the radio buttons, from y 48 down: the port list (1050,
// 1052, 1031), the shared printer (1049, 1053, 1036, 1037) and the new port (1051, 1054, 1047,
// 1043, 1048, 1039). They are readable only when one set is visible at a time, and the table
// itself does not choose one.
const std::array<TemplateControl, 19> kSelectNetPrinter1 = {{
    {1034, K::RadioButton, "TCP/IP or Local Port", QRect(7, 8, 150, 10)},
    {1035, K::RadioButton, "Shared printer (UNC)", QRect(7, 20, 150, 10)},
    {1038, K::RadioButton, "Add TCP/IP port", QRect(7, 32, 150, 10)},
    {1050, K::Static, "Select port", QRect(7, 48, 200, 10)},
    {1052, K::Static, "", QRect(7, 60, 319, 10)},
    {1031, K::ListView, "", QRect(7, 74, 319, 96)},
    {1032, K::PushButton, "Update", QRect(7, 188, 60, 14)},
    {1078, K::PushButton, "Set IP", QRect(71, 188, 60, 14)},
    {1049, K::Static, "Shared printer", QRect(7, 48, 200, 10)},
    {1053, K::Static, "", QRect(7, 60, 319, 10)},
    {1036, K::Edit, "", QRect(7, 74, 250, 12)},
    {1037, K::PushButton, "Browse...", QRect(262, 73, 64, 14)},
    {1051, K::Static, "Insert IP address", QRect(7, 48, 200, 10)},
    {1054, K::Static, "", QRect(7, 60, 319, 10)},
    {1047, K::Static, "IP address:", QRect(7, 76, 70, 10)},
    {1043, K::Edit, "", QRect(80, 74, 100, 12)},
    {1048, K::Static, "Port name:", QRect(7, 92, 70, 10)},
    {1039, K::Edit, "", QRect(80, 90, 150, 12)},
    {1004, K::DefaultPushButton, "Next", kNextButton},
}};
const std::array<TemplateControl, 3> kAddTcpIpPort = {{
    {1040, K::Edit, "", QRect(80, 60, 100, 12)},
    {1039, K::Edit, "", QRect(80, 80, 150, 12)},
    {1004, K::DefaultPushButton, "Next", kNextButton},
}};
// 1034 is a push button here and a radio button on template 141, so code cannot assume one widget
// class for that id.
const std::array<TemplateControl, 9> kSetIp = {{
    {1031, K::ListView, "", QRect(7, 30, 319, 80)},
    {1032, K::PushButton, "Update", QRect(7, 188, 60, 14)},
    {1042, K::Edit, "", QRect(80, 116, 100, 12)},
    {1043, K::Edit, "", QRect(80, 130, 100, 12)},
    {1044, K::Edit, "", QRect(80, 144, 100, 12)},
    {1045, K::Edit, "", QRect(80, 158, 100, 12)},
    {1034, K::PushButton, "Set Configure", QRect(200, 130, 70, 14)},
    {1088, K::PushButton, "Launch EWS", QRect(200, 148, 70, 14)},
    {1004, K::DefaultPushButton, "Next", kNextButton},
}};
// The printer naming pages.
const std::array<TemplateControl, 3> kSetPrinter = {{
    {1044, K::ListView, "", QRect(7, 30, 319, 130)},
    {1045, K::CheckBox, "Install a printer as server", QRect(7, 166, 200, 10)},
    {1004, K::DefaultPushButton, "NEXT", kNextButton},
}};
const std::array<TemplateControl, 5> kSetPrinter1 = {{
    {1073, K::Edit, "", QRect(7, 40, 250, 12)},
    {1002, K::Static, "", QRect(7, 70, 319, 20)},
    {1071, K::RadioButton, "Yes", QRect(7, 96, 100, 10)},
    {1072, K::RadioButton, "No", QRect(7, 110, 100, 10)},
    {1004, K::DefaultPushButton, "Next", kNextButton},
}};
// The width of 226 leaves 7 units on either side of the 240-unit startup window.
const std::array<TemplateControl, 1> kStartup = {{
    {1000, K::ProgressBar, "", QRect(7, 40, 226, 10)},
}};

// The page templates of the later network and device pages have their
// controls with those pages.
const DialogTemplate kTemplates[] = {
    {kTemplateBackground, kPageSize, {}},
    {kTemplatePlain, kPageSize, {}},
    {kTemplateStartup, QSize(240, 60), kStartup},
    {132, kPageSize, kDeviceConnect},
    {kTemplateMessageBox, QSize(200, 60), kMessageBox},
    {134, kPageSize, kCustom},
    {135, kPageSize, kCopyFile},
    {136, kPageSize, kInstall},
    {137, kPageSize, kTestPage},
    {kTemplateFinish, kPageSize, kFinish},
    {139, kPageSize, kSelectNetPrinter},
    {140, QSize(230, 73), {}},
    {141, kPageSize, kSelectNetPrinter1},
    {142, kPageSize, kAddTcpIpPort},
    {143, kPageSize, kSetIp},
    {144, kPageSize, kSetPrinter},
    {145, kPageSize, kSelectType},
    {146, kPageSize, kInstall1},
    {147, QSize(248, 73), kDestinationPanel},
    {148, kPageSize, kSetPrinter1},
    {kTemplateLicense, kPageSize, kLicense},
};

// The parent owns the new widget. A new control kind needs its own case here, because
// CreateTemplateControls uses the result without testing for null.
QWidget* CreateControl(const TemplateControl& control, QWidget& parent)
{
    const QString text = QString::fromLatin1(control.text);
    switch (control.kind) {
    case K::PushButton: return new QPushButton(text, &parent);
    case K::DefaultPushButton: {
        auto* button = new QPushButton(text, &parent);
        // Qt gives the default button its Enter key behaviour only inside a QDialog.
        button->setDefault(true);
        return button;
    }
    case K::CheckBox: return new QCheckBox(text, &parent);
    // Radio buttons with the same parent exclude each other by default, so those of one template
    // act as a single group: choosing 1084 on the license page clears 1085.
    case K::RadioButton: return new QRadioButton(text, &parent);
    case K::Static: return new QLabel(text, &parent);
    // An icon is an empty label at first; the dialog supplies the picture, as CDestDirDlg::Create
    // does for its folder icon.
    case K::Icon: return new QLabel(&parent);
    case K::Edit: return new QLineEdit(&parent);
    case K::ProgressBar: return new QProgressBar(&parent);
    case K::ListView: return new QTreeWidget(&parent);
    case K::RichEdit: {
        auto* edit = new QTextBrowser(&parent);
        // A click on a link must not make the browser load the target in place of the text being
        // shown; with this off it only emits a signal.
        edit->setOpenLinks(false);
        return edit;
    }
    }
    return nullptr;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id)
{
    // The search runs in table order, so with a repeated id the first entry would win.
    for (const DialogTemplate& entry : kTemplates)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

QSize TemplatePixelSize(int id)
{
    const DialogTemplate* entry = FindDialogTemplate(id);
    // An unknown id gets the size of a normal page, so the caller has a usable size even though
    // CreateTemplateControls adds nothing for that id.
    return DialogUnitsToPixels(QRect(QPoint(0, 0), entry ? entry->dialogUnits : kPageSize)).size();
}

void CreateTemplateControls(QWidget& dialog, int id)
{
    const DialogTemplate* entry = FindDialogTemplate(id);
    if (!entry)
        return;
    for (const TemplateControl& control : entry->controls) {
        QWidget* widget = CreateControl(control, dialog);
        widget->setObjectName(QString::number(control.id));
        // Edits, lists and progress bars do not display the table's text, so for them it would
        // serve as the accessible name alone.
        widget->setAccessibleName(QString::fromLatin1(control.text));
        widget->setFont(DefaultGuiFont());
        // Right to left, controls are mirrored within the dialog's width, so the dialog needs its
        // size and layout direction before this runs; CDestDirDlg::Create sets both first.
        PlaceChild(*widget, DialogUnitsToPixels(control.dialogUnits));
        // Visibility is set explicitly because Qt does not show a child that is added to a dialog
        // already on screen.
        widget->setVisible(!control.hidden);
        widget->setEnabled(!control.disabled);
    }
}

// The search stops at direct children, since a page can hold a panel with ids of its own: 1002
// exists both in the destination panel and on template 148. The result is null when the dialog has
// no such control, so callers test it.
QWidget* TemplateControlOf(const QWidget& dialog, int id)
{
    return dialog.findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
