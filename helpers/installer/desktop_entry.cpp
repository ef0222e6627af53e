#include "installer/desktop_entry.h"

namespace helper {
namespace {

// A value of type string: backslash and control characters escaped.
std::string EscapeValue(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// One Exec argument, always quoted, with the characters that are special
// inside quotes escaped and "%" doubled so it is never a field code.
std::string QuoteArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

void AddKey(std::string& text, const char* key, const std::string& value)
{
    if (!value.empty())
        text += std::string(key) + "=" + EscapeValue(value) + "\n";
}

}  // namespace

std::string FormatDesktopEntry(const DesktopEntry& entry)
{
    std::string text = "[Desktop Entry]\n";
    text += entry.url.empty() ? "Type=Application\n" : "Type=Link\n";
    text += "Version=1.5\n";
    AddKey(text, "Name", entry.name);
    AddKey(text, "Comment", entry.comment);
    if (!entry.url.empty()) {
        AddKey(text, "URL", entry.url);
    } else {
        std::string exec;
        for (const std::string& argument : entry.exec)
            exec += (exec.empty() ? "" : " ") + QuoteArgument(argument);
        AddKey(text, "Exec", exec);
        AddKey(text, "Path", entry.workingDirectory);
    }
    AddKey(text, "Icon", entry.icon);
    return text;
}

}  // namespace helper
