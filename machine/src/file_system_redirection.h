// The file-system redirection that 64-bit Windows applies to a 32-bit
// program: the installer is such a program, so on a machine whose root
// describes a 64-bit Windows, its accesses to %windir%\System32 and below
// reach %windir%\SysWOW64, where the 32-bit system files live. The folders
// both kinds of program share stay where they are, and %windir%\Sysnative
// is the way through to the real System32.
#pragma once

#include "path_parts.h"

#include <string>
#include <string_view>

namespace machine::detail {

// Rewrites a parsed path of drive C: to the place a 32-bit program on this
// machine reaches through it; true when it was rewritten. Nothing changes
// when the root does not describe a 64-bit Windows, nor inside a
// NativeFileSystemAccess. Folder names compare without regard to case.
bool ApplyFileSystemRedirection(DrivePath& path);

// `path` in the form that names its place on the machine itself, for
// records that are carried out later by the system rather than by this
// program (files to move or delete at the next start): under redirection
// "C:\Windows\System32\x.dll" becomes "C:\Windows\SysWOW64\x.dll".
// Unchanged when no redirection applies.
std::string NativeWindowsPath(std::string_view path);

// While one exists, the paths the calling thread hands to the machine
// layer name the machine's own places: no redirection.
class NativeFileSystemAccess {
public:
    NativeFileSystemAccess();
    ~NativeFileSystemAccess();
    NativeFileSystemAccess(const NativeFileSystemAccess&) = delete;
    NativeFileSystemAccess& operator=(const NativeFileSystemAccess&) = delete;
};

}  // namespace machine::detail
