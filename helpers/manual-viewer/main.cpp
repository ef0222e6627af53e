// Znopen.exe /T <manual> [<further text>]
//
// Opens the manual (a Windows-form or host path) with the desktop's opener
// and ends; the text after the manual is not needed to show it. The exit
// code is the opener's answer as a Windows error number: 0 opened, 2 or 3
// the manual is missing, 31 nothing could open it, 87 no manual given.
#include "machine/launch.h"

#include <strings.h>

#include <string>

namespace {

constexpr int kBadArguments = 87;

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    if (first < argc && strcasecmp(argv[first], "/T") == 0)
        ++first;
    if (first >= argc || !*argv[first])
        return kBadArguments;
    return static_cast<int>(machine::OpenDocument(argv[first]));
}
