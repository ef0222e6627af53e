#include "profile/text.h"

#include <algorithm>
#include <cstring>

namespace profile_text {
namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A UTF-8 character is at most four bytes long; in text that is not UTF-8
// at all, giving up after that keeps the cut close to the limit.
constexpr std::size_t kMaxContinuationBytes = 3;

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view Trim(std::string_view text, std::string_view left, std::string_view right)
{
    const std::size_t first = text.find_first_not_of(left);
    if (first == std::string_view::npos)
        return {};
    text.remove_prefix(first);
    const std::size_t last = text.find_last_not_of(right);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view CutAtBoundary(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && limit - end < kMaxContinuationBytes && IsContinuationByte(text[end]))
        --end;
    if (IsContinuationByte(text[end]))
        end = limit;
    return text.substr(0, end);
}

std::size_t CopyCut(std::string_view text, char* buffer, std::size_t capacity)
{
    const std::string_view cut = CutAtBoundary(text, capacity - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return cut.size();
}

}  // namespace profile_text
