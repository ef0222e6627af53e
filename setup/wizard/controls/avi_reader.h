// A small reader of AVI clips for the animation control: the RIFF chunks of
// the header list (main header, the first video stream's header and its
// bitmap format with palette) and the frame chunks of the movie list.
// Frames are 8-bit palette pictures, uncompressed or RLE8, or uncompressed
// 24- and 32-bit pictures; audio and other streams are skipped.
//
// The file comes from the package, so nothing in it is trusted: every chunk
// size is checked against what is left of the file, the picture is at most
// kMaxSide pixels on a side and kMaxPixels in all, and a frame whose data
// ends early or is shorter than its picture is an error, never a read past
// the data. RLE8 runs and skips that leave the picture are cut at its edge.
#pragma once

#include <QImage>
#include <QList>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CAviClip {
public:
    static constexpr int kMaxSide = 4096;
    static constexpr qsizetype kMaxPixels = 4 * 1024 * 1024;
    static constexpr size_t kMaxFrames = 100000;
    static constexpr int kDefaultIntervalMs = 100;

    // Reads the clip's structure from the file's bytes, which the clip
    // keeps; false with the reason in Error().
    bool Read(std::string bytes);

    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t FrameCount() const { return frames_.size(); }
    // Milliseconds per frame: the stream's rate, else the main header's
    // frame time, else kDefaultIntervalMs; at least 1.
    int IntervalMs() const { return intervalMs_; }
    const std::string& Error() const { return error_; }

    // A picture of the clip's size to draw frames on; before the first
    // frame it holds the first palette colour.
    QImage NewCanvas() const;
    // Draws frame `index` over the canvas (an RLE8 frame changes only the
    // pixels it codes); false with the reason in Error().
    bool DecodeFrame(size_t index, QImage& canvas);

private:
    struct Span {
        size_t offset = 0;
        size_t size = 0;
    };

    bool ReadList(size_t offset, size_t end, int depth);
    bool ReadChunk(const char* id, size_t offset, size_t size);
    bool ReadStreamHeader(std::string_view data);
    bool ReadStreamFormat(std::string_view data);
    bool DecodeRle8(std::string_view data, QImage& canvas);
    bool DecodeUncompressed(std::string_view data, QImage& canvas);
    bool Fail(std::string reason);

    std::string bytes_;
    std::string error_;
    int width_ = 0;
    int height_ = 0;
    bool topDown_ = false;
    int bitCount_ = 0;
    uint32_t compression_ = 0;
    QList<QRgb> palette_;
    int intervalMs_ = kDefaultIntervalMs;
    uint32_t mainFrameMicroseconds_ = 0;
    bool streamRateFound_ = false;
    bool inVideoStream_ = false;
    bool videoStreamFound_ = false;
    bool formatFound_ = false;
    int streamCount_ = 0;
    int videoStream_ = -1;
    std::vector<Span> frames_;
};
