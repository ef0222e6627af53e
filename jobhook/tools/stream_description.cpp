/*
 * Turns the text language into job stream bytes, one line at a time. WriteDescribedStream reads a
 * line, Tokenize cuts it into words, and WriteLine picks the block by the first word and appends
 * it to the writer. ParseBytes makes the bytes and charges them to a StreamBudget beforehand. The
 * helpers report faults by throwing SyntaxError, which WriteDescribedStream turns into a message
 * with the line number; blocks from earlier lines stay in the writer.
 */
#include "stream_description.h"

#include <cctype>
#include <charconv>
#include <map>
#include <stdexcept>
#include <vector>

namespace jobhook {
namespace {

// A type of its own lets WriteDescribedStream catch faults of the description while others, such
// as a failed allocation, pass on to the caller.
struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What is left of kMaxDescribedStream; bytes are counted before they are made.
class StreamBudget {
public:
    // A writer that already holds more than the limit gets a budget of 0; a plain subtraction
    // would wrap round to a huge one.
    explicit StreamBudget(size_t used) : left_(used < kMaxDescribedStream ? kMaxDescribedStream - used : 0) {}

    void take(uint64_t bytes)
    {
        // The comparison is made in 64 bits, before the cast to size_t, so a huge count cannot
        // shrink to one that fits.
        if (bytes > left_)
            throw SyntaxError("the stream would exceed its limit of " +
                              std::to_string(kMaxDescribedStream >> 20) + " MiB");
        left_ -= size_t(bytes);
    }

private:
    size_t left_;
};

// Reads one line of at most kMaxDescriptionLine bytes (without its end);
// false at the end of the input.
bool ReadLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf& buffer = *in.rdbuf();
    for (;;) {
        // Reading from the buffer directly bypasses the stream's own state, which is why eofbit is
        // set by hand below.
        const int c = buffer.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // A last line without a newline still counts; the next call then finds nothing and
            // returns false.
            return !line.empty();
        }
        if (c == '\n')
            return true;
        // Tested after the newline, so a line of exactly the limit passes and one byte more is
        // refused.
        if (line.size() == kMaxDescriptionLine)
            throw SyntaxError("line longer than " + std::to_string(kMaxDescriptionLine >> 20) + " MiB");
        line += char(c);
    }
}

uint64_t ParseNumber(std::string_view text, uint64_t max)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character it cannot use, so comparing end refuses 12x. A bare
    // 0x is caught by the empty test, as its prefix is already gone.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max)
        throw SyntaxError("bad number '" + std::string(text) + "'");
    return value;
}

// Splits a line into words; a quoted text stays one word with its quotes.
std::vector<std::string> Tokenize(const std::string& line)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[pos]))) {
            ++pos;
        } else if (line[pos] == '#') {
            // A # opens a comment at the start of a word; inside one, as in ab#c, it is an
            // ordinary character.
            break;
        } else if (line[pos] == '"') {
            size_t end = pos + 1;
            // A backslash takes the next character with it, so \" does not end the text. A
            // backslash at the end of the line moves end past the size, hence the >= below.
            while (end < line.size() && line[end] != '"')
                end += line[end] == '\\' ? 2 : 1;
            if (end >= line.size())
                throw SyntaxError("unterminated text");
            words.push_back(line.substr(pos, end + 1 - pos));
            pos = end + 1;
        } else {
            size_t end = pos;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
            words.push_back(line.substr(pos, end - pos));
            pos = end;
        }
    }
    return words;
}

std::string Unescape(std::string_view quoted)
{
    std::string out;
    // The bounds leave out both quotes. Tokenize made sure that a backslash is followed by another
    // character before the closing quote.
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            out += quoted[i];
            continue;
        }
        const char code = quoted[++i];
        static const std::map<char, char> simple{
            {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'}, {'"', '"'}, {'0', '\0'}};
        if (auto it = simple.find(code); it != simple.end()) {
            out += it->second;
        } else if (code == 'x' && i + 2 < quoted.size()) {
            // In "\x4" the pair taken is 4 and the closing quote, which ParseNumber refuses.
            out += char(ParseNumber("0x" + std::string(quoted.substr(i + 1, 2)), 0xFF));
            i += 2;
        } else {
            throw SyntaxError(std::string("bad escape \\") + code);
        }
    }
    return out;
}

std::string ParseBytes(const std::string& word, StreamBudget& budget)
{
    // A star inside quotes is plain text. Otherwise 4*0x41 gives a count of 4 and the byte 0x41,
    // so AAAA.
    if (const size_t star = word.find('*'); star != std::string::npos && !word.starts_with('"')) {
        const auto count = ParseNumber(std::string_view(word).substr(0, star), UINT64_MAX);
        const auto byte = ParseNumber(std::string_view(word).substr(star + 1), 0xFF);
        // Must come before the string is made, or a huge count would claim its memory first.
        budget.take(count);
        return std::string(size_t(count), char(byte));
    }
    // The other forms are no longer than their word, which a line limits.
    budget.take(word.size());
    if (word.starts_with('"'))
        return Unescape(word);
    if (word.starts_with("u32:"))
        return Le32(uint32_t(ParseNumber(std::string_view(word).substr(4), 0xFFFFFFFF)));
    if (word.starts_with("0x") && word.size() % 2 == 0 && word.size() > 2) {
        std::string out;
        for (size_t i = 2; i < word.size(); i += 2)
            out += char(ParseNumber("0x" + word.substr(i, 2), 0xFF));
        return out;
    }
    throw SyntaxError("bad bytes '" + word + "'");
}

std::string JoinBytes(const std::vector<std::string>& words, size_t from, size_t to,
                      StreamBudget& budget)
{
    std::string out;
    for (size_t i = from; i < to; ++i)
        out += ParseBytes(words[i], budget);
    return out;
}

void ExpectWords(const std::vector<std::string>& words, size_t count)
{
    if (words.size() != count)
        throw SyntaxError("'" + words[0] + "' takes " + std::to_string(count - 1) + " argument(s)");
}

void WriteData(const std::vector<std::string>& words, JobStreamWriter& writer, StreamBudget& budget)
{
    std::vector<DataRecord> records;
    size_t pos = 1;
    while (pos < words.size()) {
        size_t end = pos;
        // The bar must be a word of its own. A quoted "|" keeps its quotes in Tokenize, so it is
        // taken as bytes and not as a separator.
        while (end < words.size() && words[end] != "|")
            ++end;
        if (end == pos)
            throw SyntaxError("empty data record");
        const auto unit = uint32_t(ParseNumber(words[pos], 0xFFFFFFFF));
        records.push_back({unit, JoinBytes(words, pos + 1, end, budget)});
        pos = end + 1;
    }
    writer.data(records);
}

void WriteLine(const std::vector<std::string>& words, JobStreamWriter& writer)
{
    // The budget starts from what the writer already holds, and the words of the line share it.
    StreamBudget budget(writer.bytes().size());
    static const std::map<std::string, StreamCommand, std::less<>> withBytes{
        {"start", StreamCommand::StartDoc},
        {"page", StreamCommand::StartPage},
        {"pinfo", StreamCommand::UpdatePInfo}};
    static const std::map<std::string, StreamCommand, std::less<>> withWord{
        {"endpage", StreamCommand::EndPage}, {"abort", StreamCommand::Abort}};
    const std::string& verb = words[0];
    if (auto it = withBytes.find(verb); it != withBytes.end()) {
        writer.command(it->second, JoinBytes(words, 1, words.size(), budget));
    } else if (auto word = withWord.find(verb); word != withWord.end()) {
        ExpectWords(words, 2);
        writer.command(word->second, Le32(uint32_t(ParseNumber(words[1], 0xFFFFFFFF))));
    } else if (verb == "end") {
        ExpectWords(words, 1);
        writer.command(StreamCommand::EndDoc);
    } else if (verb == "command" && words.size() >= 2) {
        // The cast to uint8_t picks the overload that accepts numbers outside StreamCommand.
        writer.command(uint8_t(ParseNumber(words[1], 0xFF)), JoinBytes(words, 2, words.size(), budget));
    } else if (verb == "data") {
        WriteData(words, writer, budget);
    } else if (verb == "raw") {
        writer.raw(JoinBytes(words, 1, words.size(), budget));
    } else {
        throw SyntaxError("unknown line '" + verb + "'");
    }
}

}  // namespace

std::string WriteDescribedStream(std::istream& description, JobStreamWriter& writer)
{
    std::string line;
    // Blank and comment lines are counted too, so the number in a message matches the text.
    for (int number = 1;; ++number) {
        try {
            if (!ReadLine(description, line))
                break;
            const std::vector<std::string> words = Tokenize(line);
            if (!words.empty())
                WriteLine(words, writer);
            // Block headers are not counted in advance; they cannot add much.
            if (writer.bytes().size() > kMaxDescribedStream)
                StreamBudget(writer.bytes().size()).take(1);
        } catch (const SyntaxError& error) {
            return "line " + std::to_string(number) + ": " + error.what();
        }
    }
    if (description.bad())
        return "cannot read the description";
    return {};
}

}  // namespace jobhook
