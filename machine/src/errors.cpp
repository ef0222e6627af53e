/*
 * Translates failures of the host system into the Windows error numbers the machine layer reports,
 * and such numbers into English text. The two functions share no state and do not call each other:
 * code whose system call failed converts errno at once, passes the number up, and the wording can
 * be looked up later from the number alone. Several errno values fold into one number, so the
 * original cause cannot be recovered from it.
 */
#include "machine/errors.h"

#include <cerrno>
#include <unordered_map>

namespace machine {

// Works on the value it is given and does not read errno itself, so errno must be captured before
// another library call overwrites it; detail::LastError passes it straight in.
uint32_t WinErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return kSuccess;
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    // A read-only mount (EROFS) or a directory opened for writing (EISDIR) thus looks the same to
    // the caller as missing permission.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case EEXIST: return kFileExists;
    case EINVAL: return kInvalidParameter;
    case EPIPE: return kBrokenPipe;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case ENAMETOOLONG: return kFilenameTooLong;
    case ENOTEMPTY: return kDirNotEmpty;
    // MoveFileTo tests errno for EXDEV before converting, because it answers that case with a
    // copy; this number appears only when no copy is made.
    case EXDEV: return kNotSameDevice;
    case EFBIG: return kFileTooLarge;
    case ETXTBSY:
    case EBUSY: return kSharingViolation;
    case EIO: return kWriteFault;
    // Besides circular links, this is what an open with O_NOFOLLOW reports when the last component
    // is a symbolic link.
    case ELOOP: return kInvalidName;
    // An unlisted errno must still become a nonzero number, since callers treat 0 as success.
    default: return kInvalidParameter;
    }
}

// The table is built once, on the first call, and only read afterwards, so concurrent callers need
// no lock.
std::string ErrorMessageText(uint32_t code)
{
    // The wording Windows uses for the numbers this layer produces.
    static const std::unordered_map<uint32_t, const char*> texts = {
        {kSuccess, "The operation completed successfully."},
        {1, "Incorrect function."},
        {kFileNotFound, "The system cannot find the file specified."},
        {kPathNotFound, "The system cannot find the path specified."},
        {kAccessDenied, "Access is denied."},
        {kInvalidHandle, "The handle is invalid."},
        {kNotEnoughMemory, "Not enough storage is available to process this command."},
        {kInvalidData, "The data is invalid."},
        {kOutOfMemory, "Not enough storage is available to complete this operation."},
        {kWriteFault, "The system cannot write to the specified device."},
        {kReadFault, "The system cannot read from the specified device."},
        {kNotSameDevice, "The system cannot move the file to a different disk drive."},
        {kSharingViolation,
         "The process cannot access the file because it is being used by another process."},
        {kHandleDiskFull, "The disk is full."},
        {kNotSupported, "The request is not supported."},
        {kBadNetPath, "The network path was not found."},
        {kFileExists, "The file exists."},
        {kInvalidParameter, "The parameter is incorrect."},
        {kBrokenPipe, "The pipe has been ended."},
        {kDiskFull, "There is not enough space on the disk."},
        {kInsufficientBuffer, "The data area passed to a system call is too small."},
        {kInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
        {kDirNotEmpty, "The directory is not empty."},
        {kBadPathName, "The specified path is invalid."},
        {kAlreadyExists, "Cannot create a file when that file already exists."},
        {kFilenameTooLong, "The filename or extension is too long."},
        {kFileTooLarge, "The file size exceeds the limit allowed and cannot be saved."},
        {kMoreData, "More data is available."},
        {kWaitTimeout, "The wait operation timed out."},
        {kNoMoreItems, "No more data is available."},
        {kBadDatabase, "The configuration registry database is corrupt."},
        {kBadKey, "The configuration registry key is invalid."},
        {kCannotOpenRegistryKey, "The configuration registry key could not be opened."},
        {kCannotReadRegistryKey, "The configuration registry key could not be read."},
        {kCannotWriteRegistryKey, "The configuration registry key could not be written."},
        {kRegistryIoFailed,
         "An I/O operation initiated by the registry failed unrecoverably. The registry could "
         "not read in, or write out, or flush, one of the files that contain the system's image "
         "of the registry."},
        {kKeyDeleted, "Illegal operation attempted on a registry key that has been marked for deletion."},
    };
    // An unknown number yields an empty string, which lets the caller tell "no text" from a real
    // message.
    auto it = texts.find(code);
    return it == texts.end() ? std::string() : std::string(it->second);
}

}  // namespace machine
