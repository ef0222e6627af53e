// The messages of the device connection page: the system's device-change
// message with its arrival event, and the page's private messages.
#pragma once

#include <cstdint>

inline constexpr uint32_t kWmDeviceChange = 0x219;
inline constexpr uintptr_t kDbtDeviceArrival = 0x8000;
// Posted by the plug-and-play wait thread: the system has no more pending
// device installations, or the wait timed out.
inline constexpr uint32_t kWmPnpWaitDone = 0x7FC;
// Posted by the polling thread: a device was found on a parallel port.
inline constexpr uint32_t kWmLptDeviceFound = 0x7FD;
