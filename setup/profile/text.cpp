#include "profile/text.h"

#include <algorithm>
#include <cstring>

namespace profile_text {
namespace {

constexpr std::string_view kNameLeftTrim = " \t\"[";
constexpr std::string_view kNameRightTrim = " \t\"]";

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A UTF-8 character is at most four bytes long; in text that is not UTF-8
// at all, giving up after that keeps the cut close to the limit.
constexpr std::size_t kMaxContinuationBytes = 3;

}  // namespace

std::string_view SectionName(std::string_view text)
{
    return Trim(text, kNameLeftTrim, kNameRightTrim);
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
    // An empty view may have no data at all; memcpy wants a valid pointer.
    if (!cut.empty())
        std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return cut.size();
}

void ReplaceAll(std::string& text, std::string_view token, std::string_view value)
{
    if (token.empty())
        return;
    std::size_t at = text.find(token);
    if (at == std::string::npos)
        return;
    // One pass into a new text: replacing in place moves the rest of the
    // text once per name, which a line full of names makes quadratic.
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find(token, from)) {
        result.append(text, from, at - from);
        result.append(value);
        from = at + token.size();
    }
    result.append(text, from);
    text = std::move(result);
}

std::string FilledIn(std::string text, std::initializer_list<std::string_view> arguments)
{
    std::size_t from = 0;
    for (const std::string_view argument : arguments) {
        const std::size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::vector<std::string> ListItems(std::string_view list, std::string_view trim)
{
    std::vector<std::string> items;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (const std::string_view piece = Trim(list.substr(start, end - start), trim, trim); !piece.empty())
            items.emplace_back(piece);
        start = end + 1;
    }
    return items;
}

std::string FileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace profile_text
