// The styles a message box is asked with and the buttons it answers with:
// the system's MB_ and ID values, which configured texts and the UI port
// both speak.
#pragma once

#include <cstdint>

namespace message_box {

inline constexpr uint32_t kOkCancel = 0x1;
inline constexpr uint32_t kYesNo = 0x4;
inline constexpr uint32_t kIconQuestion = 0x20;
inline constexpr uint32_t kIconWarning = 0x30;
inline constexpr uint32_t kIconInformation = 0x40;
inline constexpr uint32_t kDefaultButton2 = 0x100;

inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;

}  // namespace message_box
