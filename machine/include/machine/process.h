// The running program as Windows would describe it.
#pragma once

#include <string>

namespace machine {

// Full path of the running program in Windows form ("Z:\...\setup").
std::string ModuleFileName();

}  // namespace machine
