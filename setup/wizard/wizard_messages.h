// The wizard's private messages: one table of numbers for the wizard, its
// pages and the workers that report to them. Those the core sends already
// have their names beside the core's code (the UI port, the interpreter,
// the installation run); the rest are named here.
#pragma once

#include "commands/cmd_operator.h"
#include "ui/ui_port.h"

#include <cstdint>

inline constexpr uint32_t kWmWizardRunCommand = CCmdOperator::kWmWizardRunCommand;  // 0x7F3
inline constexpr uint32_t kWmPageSetDescription = 0x7F4;
inline constexpr uint32_t kWmWizardCancel = CCmdOperator::kWmWizardCancel;  // 0x7F7
// kWmWizardEnable (0x7F8) and kWmWizardOpenPage (0x7FA) come from the UI port.
inline constexpr uint32_t kWmProgressStep = 0x7FB;
inline constexpr uint32_t kWmMsgBoxEnable = 0x7FE;
inline constexpr uint32_t kWmWizardActivate = 0x802;
inline constexpr uint32_t kWmWizardStart = 0x803;
// Sent to a page's children as the item selection page is left: 1 when not
// by its Next button (the destination panel then resets the destination).
inline constexpr uint32_t kWmUserDlgEnd = 0x809;

// Parameters of kWmWizardOpenPage: the next and the previous page; any
// other value opens the page named by the message's text.
inline constexpr intptr_t kOpenNextPage = -2;
inline constexpr intptr_t kOpenPreviousPage = -1;
