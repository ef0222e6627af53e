// Small text helpers of the environment code.
#pragma once

#include <string>

inline std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// `run` (a path, an address, a name) as it goes into a text of the run's
// language. In a right-to-left language it is set between the Unicode
// isolates FSI and PDI: it keeps its own order (a path or an address left
// to right, a name in the script it is written in) and leaves the order of
// the text around it alone. A left-to-right text takes it as it is.
inline std::string IsolatedRun(const std::string& run, bool rightToLeftText)
{
    if (!rightToLeftText || run.empty())
        return run;
    static constexpr const char* kFirstStrongIsolate = "\xE2\x81\xA8";  // U+2068
    static constexpr const char* kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069
    return kFirstStrongIsolate + run + kPopDirectionalIsolate;
}
