/*
 * Builds the widget for each configured page object and gives it the settings that all kinds
 * share. CreateObjectControl picks the maker by kind; the maker loads the content and, when the
 * object has no full size, may place the control to fit that content. The shared part then places
 * the controls that still need it and sets name, tooltip, enabled state and visibility. A maker
 * that returns null ends the work for that object, and the page gets no control for it.
 */
#include "wizard/controls/object_controls.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "log/log.h"
#include "wizard/controls/animation_control.h"
#include "wizard/controls/bitmap_lookup.h"
#include "wizard/controls/language_list.h"
#include "wizard/controls/link_control.h"
#include "wizard/controls/object_button.h"
#include "wizard/controls/picture_control.h"
#include "wizard/controls/text_control.h"
#include "wizard/controls/text_file.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_style.h"

#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// UNSUPPORTED_OS lists platform keys separated by blanks or commas.
bool ListsPlatform(const std::string& list, const std::string& platformKey)
{
    // Two separators in a row yield an empty piece: "A, B" splits into "A", "" and "B". An empty
    // key would match it, so it is turned away first.
    if (platformKey.empty())
        return false;
    const std::string upper = UpperCase(list);
    const std::string key = UpperCase(platformKey);
    size_t start = 0;
    while (start < upper.size()) {
        const size_t end = upper.find_first_of(" ,\t", start);
        // The last piece has no separator after it; the count npos then takes the rest of the
        // string.
        const std::string piece = upper.substr(start, end == std::string::npos ? end : end - start);
        if (piece == key)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

QWidget* CreatePicture(const OBJECT_INFO& object, CWizardPage& page)
{
    const QPixmap bitmap = page.Context().bitmaps.Load(object.text);
    auto* picture = new CPictureControl(bitmap, object.transparentColourGiven,
                                        ColourOf(object.transparentColour), page);
    // A bitmap that failed to load has no size to take, so the control stays unplaced and
    // CreateObjectControl gives it the fallback rectangle.
    if ((object.size.cx == 0 || object.size.cy == 0) && !bitmap.isNull())
        PlaceChild(*picture, QRect(QPoint(object.position.x, object.position.y), bitmap.size()));
    return picture;
}

QWidget* CreateTextBox(const OBJECT_INFO& object, CWizardPage& page)
{
    CInstallEnv& env = page.Context().env;
    std::string bytes;
    const uint32_t error = ReadTextFileBytes(env.ResolveFileName(object.textFile, false), bytes);
    if (error != 0) {
        env.Log().WriteError(error, "CFile::Open");
        return nullptr;
    }
    // An empty file gets no box either, but unlike a read error it is not logged.
    if (bytes.empty())
        return nullptr;
    auto* box = new QPlainTextEdit(&page);
    box->setReadOnly(true);
    box->setPlainText(DecodeText(env, bytes));
    box->setFont(DefaultGuiFont());
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

// The clip plays from the start; without a size the control is 100 x 100.
QWidget* CreateAnimation(const OBJECT_INFO& object, CWizardPage& page)
{
    if (object.aviFile.empty())
        return nullptr;
    CInstallEnv& env = page.Context().env;
    auto* animation = new CAnimationControl(env.Log(), &page);
    if (object.size.cx == 0 || object.size.cy == 0)
        PlaceChild(*animation, QRect(QPoint(object.position.x, object.position.y), QSize(100, 100)));
    // If the clip does not open, the control is still returned and simply does not play.
    if (animation->Open(env.ResolveFileName(object.aviFile, false)))
        animation->Play();
    return animation;
}

QWidget* CreateResultList(CWizardPage& page)
{
    auto* list = new QListWidget(&page);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

}  // namespace

QRect ObjectRect(const OBJECT_INFO& object)
{
    // Each side falls back on its own: a size of 0 x 40 gives 10 x 40.
    return QRect(object.position.x, object.position.y, object.size.cx == 0 ? 10 : object.size.cx,
                 object.size.cy == 0 ? 10 : object.size.cy);
}

QWidget* CreateObjectControl(ObjectKind kind, const OBJECT_INFO& object, CWizardPage& page)
{
    CInstallEnv& env = page.Context().env;
    QWidget* control = nullptr;
    switch (kind) {
    case ObjectKind::Static: control = new CTextControl(object, page); break;
    case ObjectKind::Link:
        control = new CMyLink(object, page, ListsPlatform(object.unsupportedOs, env.Paths().osDefine));
        break;
    case ObjectKind::Button: control = new CObjectButton(object, page); break;
    case ObjectKind::Bitmap: control = CreatePicture(object, page); break;
    case ObjectKind::Edit: control = CreateTextBox(object, page); break;
    case ObjectKind::ResultList: control = CreateResultList(page); break;
    case ObjectKind::Lang: control = new CLanguageList(object, page); break;
    case ObjectKind::Avi: control = CreateAnimation(object, page); break;
    default:
        env.Log().Write("Page [%s]: object [%s] is not shown in this build",
                        page.SectionName().c_str(), object.section.c_str());
        return nullptr;
    }
    if (!control)
        return nullptr;
    // A control without a size has fitted itself to its content where it can.
    const bool sized = object.size.cx != 0 && object.size.cy != 0;
    // Qt sets WA_Resized once a widget has been given an explicit size, so it marks the controls
    // that placed themselves. These keep their fitted rectangle when either configured side is 0;
    // with 0 x 40 the 40 is ignored as well. A control that is neither sized nor fitted gets
    // ObjectRect, with 10 for each missing side.
    if (sized || !control->testAttribute(Qt::WA_Resized)) {
        QRect rect = ObjectRect(object);
        // A drop-down's configured height is that of its open list; the
        // closed control keeps the height of one line.
        if (kind == ObjectKind::Lang)
            rect.setHeight(control->sizeHint().height());
        PlaceChild(*control, rect);
    }
    control->setObjectName(QText(object.section));
    control->setAccessibleName(QText(object.text));
    if (!object.tooltip.empty())
        control->setToolTip(QText(object.tooltip));
    control->setEnabled(object.enabled);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so the
    // visibility is set explicitly in both cases.
    control->setVisible(object.shown);
    return control;
}
