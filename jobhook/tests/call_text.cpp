/*
 * Turns recorded filter calls into one-line texts that tests can compare. CallTexts maps CallText
 * over a list in order, and CallText shortens the bytes of a WritePrinter call through BytesText.
 * For StartPage and UpdatePInfo a fixed word stands in place of the address, which can differ from
 * run to run.
 */
#include "call_text.h"

#include <sstream>

namespace jobhook::test {
namespace {

// Long byte runs as "<count>*<char>" pieces joined with "+".
std::string BytesText(const std::string& bytes)
{
    // Sixteen 'a' and one 'b' are 17 bytes, past the limit, and give "16*a+1*b".
    if (bytes.size() <= 16)
        return bytes;
    std::string text;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t end = bytes.find_first_not_of(bytes[pos], pos);
        if (end == std::string::npos)
            end = bytes.size();
        text += (text.empty() ? "" : "+") + std::to_string(end - pos) + "*" + bytes[pos];
        pos = end;
    }
    return text;
}

}  // namespace

std::string CallText(const RecordedCall& call)
{
    if (call.entry == "StartDoc")
        return "StartDoc";
    std::ostringstream text;
    // std::hex sticks to the stream, so std::dec has to follow the job handle.
    text << call.entry << '(' << std::hex << call.args[0] << std::dec;
    for (size_t i = 1; i < 5; ++i)
        text << ',' << call.args[i];
    text << ',';
    if (call.entry == "WritePrinter")
        text << BytesText(call.bytes);
    else if (call.entry == "StartPage" || call.entry == "UpdatePInfo")
        text << "payload";
    else
        text << call.args[5];
    text << ')';
    return text.str();
}

std::vector<std::string> CallTexts(const std::vector<RecordedCall>& calls)
{
    std::vector<std::string> texts;
    for (const RecordedCall& call : calls)
        texts.push_back(CallText(call));
    return texts;
}

}  // namespace jobhook::test
