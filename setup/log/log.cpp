/*
 * Writes a text log into the machine's temp directory, under a name built from the running
 * program's file name. Construction picks an unused name, writes a header and then registers the
 * object to receive machine diagnostics, which go through the same path as ordinary entries.
 * Entries are formatted first and then stamped and appended under a lock. If no file could be
 * opened, later writes do nothing.
 */
#include "log/log.h"

#include "machine/diagnostics.h"
#include "machine/errors.h"
#include "machine/paths.h"
#include "machine/process.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

// The log is opened before any profile is read, so the header names the
// program by its built-in default.
constexpr const char* kDefaultProgramName = "Korvane Printer Installer Program";
// Limits a message to 4095 characters plus the terminator; vsnprintf cuts off the rest.
constexpr size_t kMessageBufferSize = 4096;
constexpr std::string_view kLineEnd = "\r\n";

std::string Line(std::string_view text)
{
    std::string line(text);
    line += kLineEnd;
    return line;
}

// At five past nine and seven seconds, "text" becomes "[09.05.07]  text" and a line end.
std::string TimedLine(std::string_view text)
{
    const std::tm now = machine::LocalTimeNow();
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%H.%M.%S]  ", &now);
    return Line(stamp + std::string(text));
}

std::string DateLine()
{
    const std::tm now = machine::LocalTimeNow();
    char date[128];
    std::strftime(date, sizeof date, "Data : %A, %B %d, %Y", &now);
    return Line(date);
}

std::string ProgramFileName()
{
    const std::string module = machine::ModuleFileName();
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    return module.substr(module.find_last_of('\\') + 1);
}

}  // namespace

CLog::CLog() { Open(); }

// Unregisters while file_ is still alive, since members are destroyed after this body.
CLog::~CLog() { machine::ClearDiagnosticsSink(this); }

void CLog::WriteDiagnostic(void* log, std::string_view line)
{
    // The view need not end in a null, hence the explicit length. Passing it as an argument also
    // keeps percent signs in the line from being read as format codes.
    static_cast<CLog*>(log)->Write("%.*s", static_cast<int>(line.size()), line.data());
}

void CLog::Open()
{
    const std::string program = ProgramFileName();
    const std::string directory = machine::TempDirectory();
    if (program.empty() || directory.empty())
        return;

    // No separator is added, so the directory has to end in one.
    const std::string base = directory + program;
    uint32_t error = file_.CreateNew(base + ".log");
    // For inst.exe the names tried are inst.exe.log, inst.exe0.log, inst.exe1.log and so on. Any
    // error other than an existing file ends the search.
    for (unsigned number = 0; error == machine::kFileExists; ++number)
        error = file_.CreateNew(base + std::to_string(number) + ".log");
    if (error != machine::kSuccess)
        return;
    WriteHeader();
    // Registered after the header, so no diagnostic line can come before it.
    machine::SetDiagnosticsSink(&CLog::WriteDiagnostic, this);
}

void CLog::WriteHeader()
{
    const std::string border(60, '/');
    const std::string blank = "//" + std::string(56, ' ') + "//";
    char title[64];
    // Three characters, 55 padded ones and two slashes make 60, the width of the border.
    std::snprintf(title, sizeof title, "// %-55s//", kDefaultProgramName);

    const std::string header = Line(border) + Line(blank) + Line(title) + Line(blank) +
                               Line(border) + Line("") + DateLine() + Line("") + Line("");
    file_.Append(header);
}

void CLog::Write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteEntry(0, format, args);
    va_end(args);
}

// A code of 0 adds no error line, so the entry looks like one from Write.
void CLog::WriteError(uint32_t errorCode, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteEntry(errorCode, format, args);
    va_end(args);
}

void CLog::WriteEntry(uint32_t errorCode, const char* format, va_list args)
{
    if (!file_.IsOpen())
        return;
    std::array<char, kMessageBufferSize> message {};
    if (std::vsnprintf(message.data(), message.size(), format, args) < 0)
        message[0] = '\0';

    std::string codeLine;
    if (errorCode != 0) {
        // Printed signed, as the system prints error numbers.
        std::array<char, kMessageBufferSize> text {};
        // The cast makes a code such as 0x80070005 appear as -2147024891.
        std::snprintf(text.data(), text.size(), "Error Code = %d :%s ",
                      static_cast<int>(errorCode), machine::ErrorMessageText(errorCode).c_str());
        codeLine = text.data();
    }

    // Time stamps are taken in turn, so the file reads in time order.
    std::lock_guard lock(busy_);
    // Message and error line are joined and appended in one call under the lock, so another
    // thread's entry cannot come between them.
    std::string entry = TimedLine(message.data());
    if (!codeLine.empty())
        entry += TimedLine(codeLine);
    file_.Append(entry);
}
