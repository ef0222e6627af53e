// Reports: the errors and the debug string of the module, delivered to the
// host's handler or written as one line to standard error.
#include "internal.h"

#include <cstdio>
#include <mutex>

namespace colorxf {
namespace {

std::mutex g_handler_mutex;
KtMessageHandler g_handler = nullptr;
void* g_user = nullptr;

// Builds one line in a fixed buffer (a report of an allocation failure must
// not allocate): CR and LF inside the texts are written as \r and \n; a
// line longer than the buffer is cut.
class Line {
public:
    void add(const char* s)
    {
        for (; s && *s; ++s) {
            if (*s == '\r')
                put("\\r");
            else if (*s == '\n')
                put("\\n");
            else
                put_char(*s);
        }
    }
    void put(const char* s)
    {
        for (; *s; ++s)
            put_char(*s);
    }
    void write()
    {
        buf_[n_++] = '\n';
        std::fwrite(buf_, 1, n_, stderr);
        std::fflush(stderr);
    }

private:
    void put_char(char c)
    {
        if (n_ + 1 < sizeof buf_)   // room stays for the line feed
            buf_[n_++] = c;
    }
    char buf_[4096];
    size_t n_ = 0;
};

void default_handler(const char* caption, const char* text, uint32_t kind)
{
    Line line;
    line.put("colorxf: ");
    if (kind & KT_MSG_DEBUG) {
        line.put("debug: ");
    } else {
        line.add(caption);
        line.put(": ");
    }
    line.add(text);
    line.write();
}

} // namespace

void deliver(const char* caption, const char* text, uint32_t kind) noexcept
{
    KtMessageHandler handler;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_handler_mutex);
        handler = g_handler;
        user = g_user;
    }
    if (handler)
        handler(user, caption ? caption : "", text ? text : "", kind);
    else
        default_handler(caption ? caption : "", text ? text : "", kind);
}

void report(const char* caption, const std::string& text, uint32_t kind) { deliver(caption, text.c_str(), kind); }

void report_debug(const std::string& text) { report("", text, KT_MSG_DEBUG); }

void report_argument(const char* function, const char* what)
{
    report("colorxf", std::string(function) + ": " + what, KT_MSG_ARGUMENT);
}

void report_failure(const char* function, const char* what) noexcept
{
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s", function, what);
    deliver("colorxf", text, KT_MSG_ERROR);
}

} // namespace colorxf

extern "C" KT_API void KT_SetMessageHandler(KtMessageHandler handler, void* user)
{
    std::lock_guard<std::mutex> lock(colorxf::g_handler_mutex);
    colorxf::g_handler = handler;
    colorxf::g_user = handler ? user : nullptr;
}
