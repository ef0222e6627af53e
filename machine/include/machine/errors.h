// Windows error numbers: the results that the installer and its helpers
// expect from every machine service, and their message texts.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

enum WinError : uint32_t {
    kSuccess = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kNotEnoughMemory = 8,
    kInvalidData = 13,
    kOutOfMemory = 14,
    kWriteFault = 29,
    kReadFault = 30,
    kNotSameDevice = 17,
    kSharingViolation = 32,
    kHandleDiskFull = 39,
    kNotSupported = 50,
    kBadNetPath = 53,
    kFileExists = 80,
    kInvalidParameter = 87,
    kBrokenPipe = 109,
    kDiskFull = 112,
    kInsufficientBuffer = 122,
    kInvalidName = 123,
    kDirNotEmpty = 145,
    kBadPathName = 161,
    kAlreadyExists = 183,
    kFilenameTooLong = 206,
    kFileTooLarge = 223,
    kMoreData = 234,
    kWaitTimeout = 258,
    kNoMoreItems = 259,
    kBadDatabase = 1009,
    kBadKey = 1010,
    kCannotOpenRegistryKey = 1011,
    kCannotReadRegistryKey = 1012,
    kCannotWriteRegistryKey = 1013,
    kRegistryIoFailed = 1016,
    kKeyDeleted = 1018,
};

// The Windows error number that corresponds to a POSIX errno value.
uint32_t WinErrorFromErrno(int errnoValue);

// The system's message text for an error number, as Windows words it;
// empty for a number the layer does not know.
std::string ErrorMessageText(uint32_t code);

}  // namespace machine
