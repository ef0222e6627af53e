/*
 * Open decodes and shows frame 0, Play starts the timer, and each tick decodes one more frame over
 * the same canvas. canvas_ keeps the clip's own pixel format because the decoder draws on it,
 * while frame_ is the converted copy that paintEvent draws. next_ is the frame the coming tick
 * decodes, so it is one ahead of the frame shown.
 */
#include "wizard/controls/animation_control.h"

#include "log/log.h"
#include "machine/files.h"

#include <QPainter>

CAnimationControl::CAnimationControl(CLog& log, QWidget* parent) : QWidget(parent), log_(log)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&timer_, &QTimer::timeout, this, &CAnimationControl::ShowNextFrame);
}

bool CAnimationControl::Open(const std::string& path)
{
    Close();
    path_ = path;
    std::string bytes;
    if (const uint32_t error = machine::ReadWholeFile(path, bytes); error != 0) {
        log_.WriteError(error, "Animation [%s]: the clip cannot be read", path.c_str());
        return false;
    }
    if (!clip_.Read(std::move(bytes))) {
        log_.Write("Animation [%s]: %s", path.c_str(), clip_.Error().c_str());
        return false;
    }
    canvas_ = clip_.NewCanvas();
    if (!clip_.DecodeFrame(0, canvas_)) {
        // Logged before Close, which replaces clip_ and its error text with it.
        log_.Write("Animation [%s]: %s", path.c_str(), clip_.Error().c_str());
        Close();
        return false;
    }
    open_ = true;
    // Must be set before ShowCanvas, which compares the pixels with it.
    background_ = canvas_.pixel(0, 0);
    next_ = 1;
    ShowCanvas();
    return true;
}

void CAnimationControl::Play()
{
    // A clip of one frame needs no timer: it stays as Open drew it.
    if (open_ && clip_.FrameCount() > 1)
        timer_.start(clip_.IntervalMs());
}

void CAnimationControl::Stop()
{
    timer_.stop();
}

void CAnimationControl::Close()
{
    Stop();
    open_ = false;
    clip_ = CAviClip();
    canvas_ = QImage();
    frame_ = QImage();
    next_ = 0;
    update();
}

// Frames build on each other (an RLE8 frame codes only what changed), so
// the loop starts again from a clean canvas.
void CAnimationControl::ShowNextFrame()
{
    if (!open_)
        return;
    // With 3 frames the ticks decode 1 and 2, then find next_ at 3 and go back to 0.
    if (next_ >= clip_.FrameCount()) {
        next_ = 0;
        canvas_ = clip_.NewCanvas();
    }
    if (!clip_.DecodeFrame(next_, canvas_)) {
        // The last good frame stays.
        log_.Write("Animation [%s]: %s", path_.c_str(), clip_.Error().c_str());
        Stop();
        return;
    }
    ++next_;
    ShowCanvas();
}

void CAnimationControl::ShowCanvas()
{
    // Works on a copy, since the next frame builds on the untouched canvas_. The copy's pixels are
    // opaque, as is the colour taken by pixel(), so equal colours compare equal; 0 is fully
    // transparent.
    frame_ = canvas_.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < frame_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame_.scanLine(y));
        for (int x = 0; x < frame_.width(); ++x)
            if (line[x] == background_)
                line[x] = 0;
    }
    update();
}

void CAnimationControl::paintEvent(QPaintEvent*)
{
    if (frame_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, frame_);
}
