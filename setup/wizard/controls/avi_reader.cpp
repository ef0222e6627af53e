/*
 * Read walks the RIFF chunks once, takes the picture format and the rate from the headers, and
 * notes where each frame's data lies; DecodeFrame decodes a frame only when asked. The notes are
 * offsets into bytes_, not pointers, so they stay right when the clip is copied or moved. Read
 * must succeed first, because NewCanvas and DecodeFrame work from the size, depth and palette it
 * stored. A step that fails leaves its reason through Fail, and the false it returns travels up to
 * the caller.
 */
#include "wizard/controls/avi_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kMaxListDepth = 8;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kStreamHeaderSize = 28;  // up to and with the rate
constexpr uint32_t kBitmapHeaderSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr int kMaxIntervalMs = 10000;

// The caller must have checked that four bytes are there. The top byte is widened before its
// shift, as a value of 0x80 or more would otherwise reach the sign bit of an int.
uint32_t Le32(std::string_view data, size_t at)
{
    unsigned char b[4];
    std::memcpy(b, data.data() + at, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t Le16(std::string_view data, size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.data() + at);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

bool IdIs(std::string_view data, size_t at, const char* id)
{
    return data.compare(at, 4, id) == 0;
}

// Rounds to whole milliseconds, so 33.37 gives 33; 0.4 would round to 0 and is raised to 1.
int ClampedInterval(double milliseconds)
{
    return static_cast<int>(std::clamp(std::lround(milliseconds), 1L, static_cast<long>(kMaxIntervalMs)));
}

}  // namespace

// Returns false so that a caller can store the reason and leave in one statement.
bool CAviClip::Fail(std::string reason)
{
    error_ = std::move(reason);
    return false;
}

// Starts from a fresh clip, because the chunk readers only append to frames_ and palette_ and take
// the first video stream they meet.
bool CAviClip::Read(std::string bytes)
{
    *this = CAviClip();
    bytes_ = std::move(bytes);
    const std::string_view data(bytes_);
    if (data.size() < 12 || !IdIs(data, 0, "RIFF") || !IdIs(data, 8, "AVI "))
        return Fail("not an AVI file");
    // The RIFF size does not count its own 8-byte header: a size of 500 ends at 508. Bytes after
    // that are ignored, and a size beyond the file is cut to the file.
    const size_t end = std::min<size_t>(data.size(), kChunkHeaderSize + size_t{Le32(data, 4)});
    if (end < 12)
        return Fail("the RIFF size is smaller than its form type");
    if (!ReadList(12, end, 0))
        return false;
    if (!formatFound_)
        return Fail("no video stream with a bitmap format");
    if (frames_.empty())
        return Fail("the clip has no frames");
    // The main header's time counts only without a usable stream rate; 66667 microseconds give 67
    // ms.
    if (!streamRateFound_ && mainFrameMicroseconds_ != 0)
        intervalMs_ = ClampedInterval(mainFrameMicroseconds_ / 1000.0);
    return true;
}

// Walks the chunks between offset and end and calls itself for each LIST, whatever its type. The
// depth limit keeps nested lists from using up the stack. Fewer than 8 bytes left at the end are
// ignored.
bool CAviClip::ReadList(size_t offset, size_t end, int depth)
{
    if (depth > kMaxListDepth)
        return Fail("lists nested too deep");
    const std::string_view data(bytes_);
    // The order is tested before subtracting, as an unsigned difference would wrap.
    while (offset <= end && end - offset >= kChunkHeaderSize) {
        const size_t size = Le32(data, offset + 4);
        const size_t payload = offset + kChunkHeaderSize;
        // Compared with what is left, because payload + size could overflow a 32-bit size_t.
        if (size > end - payload)
            return Fail("a chunk runs past the end of its list");
        if (IdIs(data, offset, "LIST")) {
            if (size < 4)
                return Fail("a list without a type");
            // Each stream list takes the next stream number. The flag is cleared so that the
            // format chunk of an audio stream after the video one is not read as a bitmap header.
            if (IdIs(data, payload, "strl")) {
                ++streamCount_;
                inVideoStream_ = false;
            }
            if (!ReadList(payload + 4, payload + size, depth + 1))
                return false;
        } else if (!ReadChunk(data.data() + offset, payload, size)) {
            return false;
        }
        // Chunks are padded to an even size; the last one may lack its pad.
        offset = payload + std::min(size + (size & 1), end - payload);
    }
    return true;
}

// Chunks of no interest count as success. Frames are taken only once the format is known, so the
// headers must come before the movie data. The two digits of a frame's id are the stream number:
// for stream 1 they are "01".
bool CAviClip::ReadChunk(const char* id, size_t offset, size_t size)
{
    const std::string_view chunk = std::string_view(bytes_).substr(offset, size);
    const std::string_view name(id, 4);
    if (name == "avih") {
        if (size >= 4)
            mainFrameMicroseconds_ = Le32(chunk, 0);
        return true;
    }
    if (name == "strh")
        return ReadStreamHeader(chunk);
    // A second format for the video stream is skipped; reading it would append to the palette
    // again.
    if (name == "strf")
        return !inVideoStream_ || formatFound_ || ReadStreamFormat(chunk);
    // Frames of the video stream: "NNdb" (uncompressed) or "NNdc" (compressed).
    if (videoStream_ >= 0 && formatFound_ && name[0] == '0' + videoStream_ / 10 % 10 &&
        name[1] == '0' + videoStream_ % 10 && (name.substr(2) == "db" || name.substr(2) == "dc")) {
        if (frames_.size() >= kMaxFrames)
            return Fail("more than " + std::to_string(kMaxFrames) + " frames");
        // An empty chunk is noted too, which keeps the timing: DecodeFrame lets it repeat the
        // picture before.
        frames_.push_back({offset, size});
    }
    return true;
}

bool CAviClip::ReadStreamHeader(std::string_view data)
{
    if (data.size() < kStreamHeaderSize)
        return Fail("a stream header is cut short");
    if (!IdIs(data, 0, "vids") || videoStream_ >= 0)
        return true;
    // The count was already raised when this stream's list was entered, so the first stream is
    // number 0.
    videoStream_ = streamCount_ - 1;
    inVideoStream_ = true;
    const uint32_t scale = Le32(data, 20);
    const uint32_t rate = Le32(data, 24);
    if (scale != 0 && rate != 0) {
        // The rate is in frames per scale: scale 1001 and rate 30000 give 33.37, so 33 ms.
        intervalMs_ = ClampedInterval(1000.0 * scale / rate);
        streamRateFound_ = true;
    }
    return true;
}

bool CAviClip::ReadStreamFormat(std::string_view data)
{
    if (data.size() < kBitmapHeaderSize)
        return Fail("the bitmap header is cut short");
    const uint32_t headerSize = Le32(data, 0);
    // A header longer than 40 bytes is accepted if it fits its chunk; the palette is then looked
    // for after its full length.
    if (headerSize < kBitmapHeaderSize || headerSize > data.size())
        return Fail("the bitmap header has a wrong size");
    const auto width = static_cast<int32_t>(Le32(data, 4));
    const auto height = static_cast<int32_t>(Le32(data, 8));
    bitCount_ = Le16(data, 14);
    compression_ = Le32(data, 16);
    // INT32_MIN is ruled out before std::abs, which cannot represent its positive value. Both
    // limits matter: 4096 x 4096 passes the side limit but exceeds kMaxPixels.
    if (width <= 0 || height == 0 || height == INT32_MIN || width > kMaxSide ||
        std::abs(height) > kMaxSide || qsizetype{width} * std::abs(height) > kMaxPixels)
        return Fail("picture size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is out of bounds");
    const bool palette = bitCount_ == 8 && (compression_ == kCompressionNone || compression_ == kCompressionRle8);
    const bool trueColour = (bitCount_ == 24 || bitCount_ == 32) && compression_ == kCompressionNone;
    if (!palette && !trueColour)
        return Fail("frames of " + std::to_string(bitCount_) + " bits with compression " +
                    std::to_string(compression_) + " are not supported");
    if (height < 0 && compression_ != kCompressionNone)
        return Fail("a compressed picture must be stored bottom-up");
    width_ = width;
    height_ = std::abs(height);
    topDown_ = height < 0;
    if (palette) {
        // A count of zero means the full 256 colours. Entries are 4 bytes each, stored blue,
        // green, red and one byte that is not used.
        const uint32_t used = Le32(data, 32);
        const uint32_t colours = used == 0 ? 256 : used;
        if (colours > 256 || (data.size() - headerSize) / 4 < colours)
            return Fail("the palette is cut short or too long");
        for (uint32_t i = 0; i < colours; ++i) {
            const size_t at = headerSize + 4 * size_t{i};
            const auto* rgbQuad = reinterpret_cast<const unsigned char*>(data.data() + at);
            palette_.push_back(qRgb(rgbQuad[2], rgbQuad[1], rgbQuad[0]));
        }
    }
    formatFound_ = true;
    return true;
}

QImage CAviClip::NewCanvas() const
{
    if (width_ == 0)
        return {};
    if (bitCount_ == 8) {
        QImage canvas(width_, height_, QImage::Format_Indexed8);
        QList<QRgb> table = palette_;
        // Fills a short palette with black, so that each index a frame's byte can hold has a
        // colour.
        table.resize(256, qRgb(0, 0, 0));
        canvas.setColorTable(table);
        canvas.fill(0);
        return canvas;
    }
    QImage canvas(width_, height_, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    return canvas;
}

bool CAviClip::DecodeFrame(size_t index, QImage& canvas)
{
    if (index >= frames_.size())
        return Fail("no frame " + std::to_string(index));
    // The decoders write rows by the clip's size and depth without looking at the canvas, so
    // another size or format would make them write outside it.
    if (canvas.size() != QSize(width_, height_) ||
        canvas.format() != (bitCount_ == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32))
        return Fail("the canvas does not fit the clip");
    const std::string_view data = std::string_view(bytes_).substr(frames_[index].offset, frames_[index].size);
    if (data.empty())
        return true;  // a dropped frame repeats the one before
    const bool decoded = compression_ == kCompressionRle8 ? DecodeRle8(data, canvas)
                                                          : DecodeUncompressed(data, canvas);
    if (!decoded)
        error_ = "frame " + std::to_string(index) + ": " + error_;
    return decoded;
}

bool CAviClip::DecodeUncompressed(std::string_view data, QImage& canvas)
{
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 15 bytes and take 16.
    const size_t stride = (static_cast<size_t>(width_) * bitCount_ + 31) / 32 * 4;
    if (data.size() / stride < static_cast<size_t>(height_))
        return Fail("its data is shorter than its picture");
    const auto* source = reinterpret_cast<const unsigned char*>(data.data());
    for (int row = 0; row < height_; ++row) {
        const unsigned char* in = source + stride * row;
        // Unless topDown_ is set, the first stored row is the bottom line of the picture.
        uchar* out = canvas.scanLine(topDown_ ? row : height_ - 1 - row);
        if (bitCount_ == 8) {
            std::memcpy(out, in, static_cast<size_t>(width_));
            continue;
        }
        const int step = bitCount_ / 8;
        auto* pixels = reinterpret_cast<QRgb*>(out);
        for (int x = 0; x < width_; ++x, in += step)
            pixels[x] = qRgb(in[2], in[1], in[0]);
    }
    return true;
}

// RLE8: pairs of (count, index) runs; a zero count escapes to end of line
// (0), end of picture (1), a skip by (dx, dy) (2), or a literal run of n
// indices padded to an even length (n >= 3). Rows count from the bottom.
bool CAviClip::DecodeRle8(std::string_view data, QImage& canvas)
{
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const size_t size = data.size();
    int x = 0;
    int y = 0;
    const auto put = [&](unsigned char index) {
        // Pixels past the right edge are dropped and x stays at width_, so a long run does not
        // wrap into the next row.
        if (x < width_)
            canvas.scanLine(height_ - 1 - y)[x] = index;
        x = std::min(x + 1, width_);
    };
    size_t i = 0;
    // i never passes size, so the difference cannot wrap. The test of y before each code keeps put
    // inside the picture, since y changes only between runs.
    while (y < height_ && size - i >= 2) {
        const unsigned char count = in[i];
        const unsigned char value = in[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                put(value);
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            ++y;
            break;
        case 1: return true;
        case 2:
            if (size - i < 2)
                return Fail("its data ends inside a skip");
            // Skipped pixels keep what the canvas held. A skip below the last row ends the loop.
            x = std::min(x + in[i], width_);
            y += in[i + 1];
            i += 2;
            break;
        default:
            if (size - i < value)
                return Fail("its data ends inside a literal run");
            for (int k = 0; k < value; ++k)
                put(in[i + k]);
            // A run of 3 takes 4 bytes; the last run of the data may lack its pad.
            i += std::min<size_t>(value + (value & 1), size - i);
            break;
        }
    }
    // Only a single odd byte gets here. Data that ends between two codes is accepted without an
    // end-of-picture code.
    if (i < size && y < height_)
        return Fail("its data ends inside a code");
    return true;
}
