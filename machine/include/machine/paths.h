// Windows-form paths and their host counterparts.
//
// C: is the root's drive_c, Z: is the host's "/", further letters come from
// the root's `drives` table. A rooted path without a letter ("\Maker",
// "/etc/x") is on the current drive, which is always C:; a relative path is
// taken from the working directory. "\" and "/" are both separators on
// input. Each component is matched case-insensitively when its exact case
// does not exist, because packages written for Windows do not care about
// case.
// ".." never climbs above a drive's top.
//
// The installer is a 32-bit program: when the root describes a 64-bit
// Windows (PROCESSOR_ARCHITECTURE AMD64, IA64 or ARM64 on a system that
// can be asked, see QueryWow64Process), C:\Windows\System32 and everything
// below it lead to C:\Windows\SysWOW64, except the folders both kinds of
// program share (System32\catroot, catroot2, driverstore, drivers\etc,
// logfiles, spool); C:\Windows\Sysnative leads to the real System32. This
// holds for every file service of the machine layer, reading and writing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace machine {

// Host path for a Windows-form path, for reading: it follows links
// wherever they lead (writes go through the write gate instead). Empty for
// a path that has no host counterpart (UNC paths, unknown drive letters).
std::filesystem::path ToHostPath(std::string_view windowsPath);

// Windows form of a host path: "C:\..." below drive_c, a mapped drive's
// letter below its directory, otherwise "Z:\..." for the host's own tree.
std::string ToWindowsPath(const std::filesystem::path& hostPath);

// The machine's standard directories in Windows form, without a trailing
// backslash except TempDirectory, which ends in one as Windows returns it.
std::string WindowsDirectory();       // C:\Windows
std::string SystemDirectory();        // C:\Windows\System32
std::string InfDirectory();           // C:\Windows\Inf
std::string ProgramFilesDirectory();  // C:\Program Files
std::string TempDirectory();          // C:\Users\<user>\Temp\  (mode 0700)
                                      // empty when it cannot be made private

// Drive type of a drive letter as Windows numbers them: 1 no root,
// 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
unsigned DriveType(char letter);

// The drives the installer may change: C: and the letters the `drives`
// table marks writable, in alphabetical order.
std::string WritableDriveLetters();
// Whether a Windows-form path lies on such a drive and, as far as it
// exists, stays below that drive's directory when its links are followed
// (a chooser of destinations offers nothing else).
bool IsOnWritableDrive(std::string_view windowsPath);

}  // namespace machine
