#include "user.h"

#include <pwd.h>
#include <unistd.h>

namespace machine::detail {

std::string UserName()
{
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    return "uid" + std::to_string(getuid());
}

}  // namespace machine::detail
