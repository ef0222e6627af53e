/*
 * Converts RTF to HTML in a single pass, keeping bold, italic, underline, line breaks and tabs.
 * Run reads one token at a time and hands it to the group, control word or text methods, which
 * append to html_ through Emit and EmitMarkup. The formatting in force is the top of stack_, so a
 * closing brace restores what held before its group. Bytes written as hex escapes wait in bytes_
 * until another token comes. Broken input raises no error: what cannot be read is passed over.
 */
#include "wizard/controls/rtf_text.h"

#include "profile/code_page.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

// Opening a group copies the state, so nested groups inherit the formatting and above all skip:
// once a destination is skipped, everything nested in it is silent too.
struct GroupState {
    bool skip = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int unicodeSkip = 1;
};

// Destinations whose text is not part of the document.
bool IsSkippedDestination(const std::string& word)
{
    static const char* const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict",
                                           "header", "footer", "listtable", "listoverridetable",
                                           "rsidtbl", "generator", "themedata", "datastore",
                                           "latentstyles", "xmlnstbl", "object", "filetbl"};
    for (const char* skipped : kSkipped)
        if (word == skipped)
            return true;
    return false;
}

class RtfReader {
public:
    // Only the view is kept, so the text must outlive the reader.
    explicit RtfReader(std::string_view input) : input_(input) {}

    QString Run()
    {
        // The base state. State() takes the top of the stack, so this must come before anything is
        // read.
        stack_.push_back({});
        while (pos_ < input_.size()) {
            const char c = input_[pos_++];
            if (c == '\\' && pos_ < input_.size() && input_[pos_] == '\'') {
                ++pos_;
                ReadHexByte();
                continue;
            }
            // Pending bytes go out before the next token acts, so they get the formatting, skip
            // flag and code page under which they were read.
            FlushBytes();
            if (c == '{')
                OpenGroup();
            else if (c == '}')
                CloseGroup();
            else if (c == '\\')
                ControlWord();
            else if (c != '\r' && c != '\n')
                Emit(QChar::fromLatin1(c));
        }
        FlushBytes();
        return html_;
    }

private:
    GroupState& State() { return stack_.back(); }

    void OpenGroup()
    {
        if (stack_.size() < static_cast<size_t>(kRtfMaxDepth))
            stack_.push_back(State());
        else
            ++overflow_;
    }
    void CloseGroup()
    {
        if (overflow_ > 0)
            --overflow_;
        else if (stack_.size() > 1)
            stack_.pop_back();
    }

    void ControlWord()
    {
        if (pos_ >= input_.size())
            return;
        const char c = input_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        std::string word;
        while (pos_ < input_.size() && std::isalpha(static_cast<unsigned char>(input_[pos_])) &&
               word.size() < 32)
            word += input_[pos_++];
        bool hasNumber = false;
        long number = 0;
        bool negative = false;
        if (pos_ < input_.size() && input_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        int digits = 0;
        while (pos_ < input_.size() && std::isdigit(static_cast<unsigned char>(input_[pos_]))) {
            // Only the first nine digits count, which keeps the value within a long; the rest are
            // read and dropped. 1234567890 becomes 123456789.
            if (digits++ < 9)
                number = number * 10 + (input_[pos_] - '0');
            ++pos_;
            hasNumber = true;
        }
        if (negative)
            number = -number;
        // One space after a control word ends it and is not text; a second space would be emitted.
        if (pos_ < input_.size() && input_[pos_] == ' ')
            ++pos_;
        Apply(word, hasNumber, number);
    }

    void ControlSymbol(char c)
    {
        switch (c) {
        case '*': State().skip = true; break;  // an optional destination
        case '~': Emit(QChar(0xA0)); break;
        case '_': Emit(QChar(0x2011)); break;
        case '\\': case '{': case '}': Emit(QChar::fromLatin1(c)); break;
        default: break;
        }
    }

    void Apply(const std::string& word, bool hasNumber, long number)
    {
        const bool on = !hasNumber || number != 0;
        if (IsSkippedDestination(word))
            State().skip = true;
        else if (word == "par" || word == "line")
            EmitMarkup(QStringLiteral("<br>"));
        else if (word == "tab")
            EmitMarkup(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
        else if (word == "b")
            State().bold = on;
        else if (word == "i")
            State().italic = on;
        else if (word == "ul")
            State().underline = on;
        else if (word == "ulnone")
            State().underline = false;
        else if (word == "plain") {
            State().bold = false;
            State().italic = false;
            State().underline = false;
        } else if (word == "ansicpg" && hasNumber && number > 0 && number < 65536)
            codePage_ = static_cast<unsigned>(number);
        else if (word == "uc" && hasNumber)
            State().unicodeSkip = static_cast<int>(std::max(0L, std::min(number, 8L)));
        else if (word == "u" && hasNumber) {
            Emit(QChar(static_cast<char16_t>(number < 0 ? number + 65536 : number)));
            SkipFallback(State().unicodeSkip);
        }
    }

    // The characters written after \uN for readers without Unicode.
    void SkipFallback(int count)
    {
        while (count-- > 0 && pos_ < input_.size()) {
            if (input_[pos_] == '\\' && pos_ + 1 < input_.size() && input_[pos_ + 1] == '\'')
                pos_ += 4;
            else if (input_[pos_] == '{' || input_[pos_] == '}')
                return;
            else
                ++pos_;
        }
    }

    // \'hh: one byte of a character in the document's code page. A
    // character of a double-byte code page is written as two of them, so
    // bytes are gathered until something else comes and decoded together.
    void ReadHexByte()
    {
        if (pos_ + 2 > input_.size()) {
            // An escape cut off at the end of the input ends the reading.
            pos_ = input_.size();
            return;
        }
        const std::string hex(input_.substr(pos_, 2));
        pos_ += 2;
        char* end = nullptr;
        const long value = std::strtol(hex.c_str(), &end, 16);
        // If the two characters are not a hex number, they are consumed but add no byte.
        if (end == hex.c_str() + 2 && !State().skip)
            bytes_ += static_cast<char>(value);
    }

    void FlushBytes()
    {
        if (bytes_.empty())
            return;
        const QString text = QString::fromStdString(code_page::FromCodePage(bytes_, codePage_));
        bytes_.clear();
        for (QChar c : text)
            Emit(c);
    }

    void Emit(QChar c)
    {
        if (State().skip)
            return;
        // Escaping keeps characters such as < in the document from becoming markup. Each character
        // then gets its own complete set of tags, so the HTML stays well nested however formatting
        // changes or groups overlap.
        QString piece = QString(c).toHtmlEscaped();
        if (State().underline)
            piece = QStringLiteral("<u>") + piece + QStringLiteral("</u>");
        if (State().italic)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (State().bold)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        html_ += piece;
    }

    void EmitMarkup(const QString& markup)
    {
        // The markup is appended as it stands, without escaping, so only fixed strings should be
        // passed.
        if (!State().skip)
            html_ += markup;
    }

    std::string_view input_;
    size_t pos_ = 0;
    unsigned codePage_ = code_page::kWestern;  // \ansicpg
    std::string bytes_;  // \'hh bytes not yet decoded
    std::vector<GroupState> stack_;
    size_t overflow_ = 0;
    QString html_;
};

}  // namespace

QString RtfToHtml(std::string_view rtf)
{
    return RtfReader(rtf).Run();
}
