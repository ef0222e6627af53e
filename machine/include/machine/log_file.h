// A log file in Windows terms: created new (never over an existing file),
// written by appending whole entries, readable by others while it is open.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace machine {

class LogFile {
public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Creates the file at a Windows-form path. kFileExists (80) when the
    // name is taken, otherwise a Windows error number.
    uint32_t CreateNew(std::string_view path);

    // Appends `entry` with one write at the end of the file, so entries of
    // several writers (threads or processes) never split each other.
    uint32_t Append(std::string_view entry);

    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The local time now, taken safely from any thread.
std::tm LocalTimeNow();

}  // namespace machine
