// Reports: the "message boxes" and the debug string of the module, delivered
// to the host's handler or written as one line to standard error.
#include "internal.h"

#include <cstdio>
#include <mutex>

namespace colorxf {
namespace {

std::mutex g_handler_mutex;
KtMessageHandler g_handler = nullptr;
void* g_user = nullptr;

// One line: CR and LF inside the texts are written as \r and \n.
void append_escaped(std::string& line, const char* s)
{
    for (; s && *s; ++s) {
        if (*s == '\r')
            line += "\\r";
        else if (*s == '\n')
            line += "\\n";
        else
            line += *s;
    }
}

void default_handler(const char* caption, const char* text, uint32_t kind)
{
    std::string line = "colorxf: ";
    if (kind & KT_MSG_DEBUG) {
        line += "debug: ";
    } else {
        append_escaped(line, caption);
        line += ": ";
    }
    append_escaped(line, text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void report(const char* caption, const std::string& text, uint32_t kind)
{
    KtMessageHandler handler;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_handler_mutex);
        handler = g_handler;
        user = g_user;
    }
    if (handler)
        handler(user, caption ? caption : "", text.c_str(), kind);
    else
        default_handler(caption ? caption : "", text.c_str(), kind);
}

void report_debug(const std::string& text) { report("", text, KT_MSG_DEBUG); }

void report_argument(const char* function, const char* what)
{
    report("colorxf", std::string(function) + ": " + what, KT_MSG_ARGUMENT);
}

} // namespace colorxf

extern "C" KT_API void KT_SetMessageHandler(KtMessageHandler handler, void* user)
{
    std::lock_guard<std::mutex> lock(colorxf::g_handler_mutex);
    colorxf::g_handler = handler;
    colorxf::g_user = handler ? user : nullptr;
}
