// The installer's log: one plain-text file per run in the user's temporary
// directory, the only diagnostic output of the product.
#pragma once

#include "machine/log_file.h"

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class CLog {
public:
    // Creates the run's log file and writes its header. Without a program
    // path or a writable temporary directory the run goes on unlogged.
    // While the log is open it is also the machine layer's diagnostics
    // sink, so a write refused at the machine root shows in the run's log.
    CLog();
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // One entry: the formatted text (cut at 4095 characters).
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The formatted text and, for a non-zero code, a second line with the
    // code and the system's message text for it.
    void WriteError(uint32_t errorCode, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

private:
    void Open();
    void WriteHeader();
    static void WriteDiagnostic(void* log, std::string_view line);
    void WriteEntry(uint32_t errorCode, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));

    machine::LogFile file_;
    // Held while one entry is written: a writer from another thread waits
    // its turn, so entries are neither lost nor interleaved.
    std::mutex busy_;
};
