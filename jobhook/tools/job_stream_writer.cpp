/*
 * Appends blocks to one growing string: command and data lay out a body, and block puts the tag
 * and the body's length in front of it.
 */
#include "job_stream_writer.h"

#include <utility>

namespace jobhook {

std::string Le32(uint32_t value)
{
    return {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF),
            char(value >> 24 & 0xFF)};
}

void JobStreamWriter::command(uint8_t number, std::string_view payload)
{
    std::string body(1, char(number));
    body += payload;
    block("DMCS", body);
}

void JobStreamWriter::command(StreamCommand command, std::string_view payload)
{
    this->command(static_cast<uint8_t>(command), payload);
}

void JobStreamWriter::data(const std::vector<DataRecord>& records)
{
    std::string body;
    // The length goes first so that a reader can find the next record: abcd with unit 0 adds 4 + 4
    // + 4 = 12 bytes to the body.
    for (const DataRecord& record : records) {
        body += Le32(uint32_t(record.bytes.size()));
        body += Le32(record.unit);
        body += record.bytes;
    }
    block("TADS", body);
}

void JobStreamWriter::block(std::string_view tag, std::string_view body)
{
    bytes_ += tag;
    bytes_ += Le32(uint32_t(body.size()));
    bytes_ += body;
}

void JobStreamWriter::raw(std::string_view bytes)
{
    bytes_ += bytes;
}

std::string JobStreamWriter::take()
{
    return std::exchange(bytes_, {});
}

}  // namespace jobhook
