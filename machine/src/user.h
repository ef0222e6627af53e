// The host user the machine's per-user directories belong to.
#pragma once

#include <string>

namespace machine::detail {

std::string UserName();

}  // namespace machine::detail
