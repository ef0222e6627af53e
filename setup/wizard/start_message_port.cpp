/*
 * Shows a message box before the wizard exists, creating the QApplication it needs if there is
 * none.
 */
#include "wizard/start_message_port.h"

#include "env/install_env.h"
#include "wizard/cancel_watch.h"
#include "wizard/qt_ui_port.h"

int CStartMessagePort::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style)
{
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals.
    static int argc = 1;
    static char name[] = "setup";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        application_.emplace(argc, argv);
    const CCancelWatch cancelWatch;  // a stop signal closes the box unanswered
    return ShowSystemMessageBox(nullptr, text, caption, style, env_.Options().rightAlign);
}
