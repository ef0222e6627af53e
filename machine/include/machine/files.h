// File services in Windows terms: Windows-form paths, Windows error numbers.
//
// Reading works anywhere the user may read (the package is usually on Z:).
// Everything that changes a file passes the machine root's write gate: only
// entries below drive C: and the drives the `drives` table marks writable
// may change, reached without following a symbolic link out of the drive;
// anything else is refused with 5 (access denied) and a line to the
// diagnostics sink (diagnostics.h). A symbolic link as the last component
// is acted on itself, never followed.
//
// "Read-only" is the Windows attribute seen through the mode bits: a file
// whose owner has no write permission. Windows refuses to overwrite, replace
// or delete such a file (5) until the attribute is cleared; so do these
// services, so code written for that behaviour works unchanged.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace machine {

// The largest file a whole-file read takes: far above any profile, string
// table or registry dump, far below what would exhaust memory.
inline constexpr uint64_t kMaxWholeFileSize = 128ull << 20;  // 128 MiB

// Reads a whole regular file into `out`. A directory, FIFO, socket or
// device is refused with 5 (access denied) without waiting for data; a
// file above kMaxWholeFileSize with 223 (file too large). Returns a
// Windows error number.
uint32_t ReadWholeFile(std::string_view path, std::string& out);

// Replaces a file's content in one step: the data goes to a temporary file
// beside it, which is renamed over the old one, and the file and then its
// directory are flushed to disk, so a reader never sees a half-written
// file, a crash leaves the old or the new file, and a full disk leaves the
// old file as it was.
uint32_t ReplaceFileContent(std::string_view path, std::string_view content);

// Who may read a new file: everyone, as files of drive C: usually are, or
// only its owner (a file that may hold secrets), created so from the start.
enum class NewFileAccess { kUsual, kOwnerOnly };

// Creates a new empty file; kFileExists (80) when the name is taken.
uint32_t CreateNewFile(std::string_view path, NewFileAccess access = NewFileAccess::kUsual);

bool FileExists(std::string_view path);

// Whether the file can be opened for reading, as a Windows error number:
// 0 for a regular file that can; 2 when it (or a folder on its way) is
// missing; 5 for a directory, device, FIFO or socket, which Windows would
// not open as a file either, or for a file the user may not read.
uint32_t CheckReadableFile(std::string_view path);

// Copies the regular file `source` (from anywhere readable) to `target`.
// The data goes to a new file with an unpredictable name in the target's
// directory, which is then renamed to the target: a crash or a full disk
// never leaves half a file under the target's name, and the temporary file
// is removed on every failure. The copy keeps the source's modification
// time and permission bits (without set-id bits). The data moves inside
// the kernel (copy_file_range, else sendfile, else read/write). Nothing is
// flushed to disk: a copy is all-or-nothing through the rename, and after
// a crash it may be missing rather than complete; the caller that needs
// more flushes once at the end of a batch, not per file.
// Results: 0; 2 or 3 when the source or a directory of it is missing;
// 3 when the target's directory is missing; 5 when the source is no
// regular file, the target is a directory or read-only, or the gate
// refuses; 80 when `failIfExists` and the target exists; 112 when the disk
// is full; else the mapped system error.
uint32_t CopyFileTo(std::string_view source, std::string_view target, bool failIfExists);

// Removes the temporary files that copies to `target` cut short by a killed
// process left beside it (a finished or failed copy leaves none). 0 also
// when there are none or the target's directory is gone.
uint32_t RemoveUnfinishedCopies(std::string_view target);

// Renames a file or directory (both ends pass the gate: the source's
// directory changes too). Without `replaceExisting` an existing target is
// 183 (already exists); with it, an existing read-only file is 5. Between
// drives a file is copied and the source deleted; a directory cannot move
// between drives (17). 2 when the source is missing.
uint32_t MoveFileTo(std::string_view source, std::string_view target, bool replaceExisting);

// Deletes one file (a symbolic link is deleted itself). 2 when missing, 5
// for a directory or a read-only file.
uint32_t DeleteOneFile(std::string_view path);

// Sets or clears the read-only attribute: clearing gives the owner write
// permission, setting takes every write permission away.
uint32_t SetFileReadOnly(std::string_view path, bool readOnly);

// Creates a new empty file with an unpredictable name in `directory`: the
// first three characters of `prefix`, random letters, ".tmp"; mode 0600.
// `path` receives its Windows form.
uint32_t CreateTempFile(std::string_view directory, std::string_view prefix, std::string& path);

// The name CreateTempFile would give, without making the file: for a
// caller that must record the name before the file exists. It then makes
// the file with a call that refuses a taken name (CreateNewFile, or
// MoveFileTo without replacing).
std::string UnpredictableFileName(std::string_view directory, std::string_view prefix);

// Whether the regular file is in use: open for writing by a process, or
// the program of a running process. Windows would refuse to overwrite such
// a file; here replacing it (CopyFileTo, MoveFileTo) works regardless — a
// running program keeps its old copy — so the answer serves to decide
// whether to replace now or at the next start. Found by asking the kernel
// for write access, which it refuses for a running program (ETXTBSY), and
// by looking through /proc/<pid>/fd and /proc/<pid>/exe of every process
// for the file's device and inode, with the access mode from
// /proc/<pid>/fdinfo. A file lease (F_SETLEASE) would be cheaper but only
// the owner can take one, it also counts readers and it cannot see running
// programs. Processes of other users are seen only with the privilege to
// inspect them. False for a missing file.
bool IsFileInUse(std::string_view path);

// While one lives on this thread, IsFileInUse answers from one look through
// /proc, taken at the first question, instead of one look per question: a
// copy or removal of a thousand files asks a thousand times in a moment.
// An answer a moment old errs harmlessly on this system: a file that came
// into use since may lose its name (the process keeps the file itself),
// and one no longer in use only waits for the next start.
class InUseSnapshot {
public:
    InUseSnapshot();
    ~InUseSnapshot();
    InUseSnapshot(const InUseSnapshot&) = delete;
    InUseSnapshot& operator=(const InUseSnapshot&) = delete;

private:
    using FileIds = std::optional<std::set<std::pair<dev_t, ino_t>>>;
    FileIds* outer_;
    std::unique_ptr<FileIds> files_;
};

}  // namespace machine
