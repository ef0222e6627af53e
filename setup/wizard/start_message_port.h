// The UI port of a wizard run before its wizard exists: the start-up steps
// that come first (the system requirement) show their messages in the
// system message box, without an owner window; a QApplication is made for
// the first one when the program has none yet, and the wizard later takes
// it over. Everything else does what the port of a run without a display
// does. A stop signal closes an open box.
#pragma once

#include "ui/ui_port.h"

#include <QApplication>

#include <optional>

class CInstallEnv;

class CStartMessagePort : public CNullUiPort {
public:
    explicit CStartMessagePort(const CInstallEnv& env) : env_(env) {}

    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override;

private:
    const CInstallEnv& env_;
    std::optional<QApplication> application_;
};
