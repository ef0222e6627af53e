// Builds job streams: "DMCS" command blocks and "TADS" data blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jobhook {

enum class StreamCommand : uint8_t {
    StartDoc = 1,
    StartPage = 2,
    EndPage = 3,
    EndDoc = 4,
    UpdatePInfo = 5,
    Abort = 6,
};

struct DataRecord {
    uint32_t unit = 0;
    std::string bytes;
};

// The four little-endian bytes of a word.
std::string Le32(uint32_t value);

class JobStreamWriter {
public:
    void command(uint8_t number, std::string_view payload = {});
    void command(StreamCommand command, std::string_view payload = {});
    void data(const std::vector<DataRecord>& records);
    // A block with any tag and the true length of its body.
    void block(std::string_view tag, std::string_view body);
    // Bytes as they stand, for streams that break the rules.
    void raw(std::string_view bytes);

    const std::string& bytes() const { return bytes_; }
    // Hands over what has been written so far and starts afresh.
    std::string take();

private:
    std::string bytes_;
};

}  // namespace jobhook
