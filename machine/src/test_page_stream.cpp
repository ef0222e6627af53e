/*
 * Builds a one-page test job in memory, from the inside out: records hold the page's text and the
 * raster, one tagged block carries all the records, and command blocks around it open and close
 * the document and the page.
 */
#include "test_page_stream.h"

#include "spooler_records.h"

#include <string_view>
#include <vector>

namespace machine::detail {
namespace {

enum Command : uint8_t { kStartDoc = 1, kStartPage = 2, kEndPage = 3, kEndDoc = 4 };

// The bars from left to right.
constexpr uint32_t kBarColours[kTestPageBars] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,
                                                 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000000};

std::string Le32(uint32_t value)
{
    // Least significant byte first, whatever the host's byte order: 0x00FF0000 becomes 00 00 FF
    // 00.
    return {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24)};
}

std::string Block(std::string_view tag, std::string_view body)
{
    // The length counts the body alone, without the tag and the length field itself.
    return std::string(tag) + Le32(uint32_t(body.size())) + std::string(body);
}

std::string CommandBlock(Command command, std::string_view payload = {})
{
    return Block("DMCS", std::string(1, char(command)) + std::string(payload));
}

std::string Record(std::string_view bytes)
{
    return Le32(uint32_t(bytes.size())) + Le32(0) + std::string(bytes);
}

}  // namespace

std::string TestPageJobStream(const PrinterInfo& printer)
{
    const uint32_t width = kTestPageBarWidth * kTestPageBars;
    std::string row;
    // Dividing by the bar width picks the colour: x from 0 to 7 is bar 0, and 56 to 63 is bar 7.
    for (uint32_t x = 0; x < width; ++x)
        row += Le32(kBarColours[x / kTestPageBarWidth]);
    std::string data = Record(TestPageText(printer)) + Record("KRASTER1" + Le32(width) + Le32(kTestPageHeight));
    for (uint32_t y = 0; y < kTestPageHeight; ++y)
        data += Record(row);
    return CommandBlock(kStartDoc) + CommandBlock(kStartPage) + Block("TADS", data) +
           CommandBlock(kEndPage, Le32(0)) + CommandBlock(kEndDoc);
}

}  // namespace machine::detail
