// The running program as Windows would describe it.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

// Full path of the running program in Windows form ("Z:\...\setup").
std::string ModuleFileName();
// The running program's process id.
uint32_t CurrentProcessId();

}  // namespace machine
