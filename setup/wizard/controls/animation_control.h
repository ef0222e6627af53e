// The animation control: plays an AVI clip (CAviClip) in an endless loop at
// the clip's frame rate, drawn at the control's top-left corner with the
// clip's background (the colour of its first frame's top-left pixel) left
// transparent, so the page shows through. A clip that cannot be read or a
// frame that cannot be decoded is logged once and leaves the control empty
// or on its last good frame.
#pragma once

#include "wizard/controls/avi_reader.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <string>

class CLog;

class CAnimationControl : public QWidget {
    Q_OBJECT
public:
    CAnimationControl(CLog& log, QWidget* parent);

    // Reads the clip of a Windows-form path; false (logged) when it cannot
    // be played. Stops what was playing.
    bool Open(const std::string& path);
    void Play();
    void Stop();
    // Forgets the clip.
    void Close();

    bool IsPlaying() const { return timer_.isActive(); }
    const CAviClip& Clip() const { return clip_; }
    size_t FrameIndex() const { return next_ == 0 ? 0 : next_ - 1; }
    // The frame shown, with its background colour made transparent.
    const QImage& Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowNextFrame();
    void ShowCanvas();

    CLog& log_;
    std::string path_;
    CAviClip clip_;
    bool open_ = false;
    QImage canvas_;
    QImage frame_;
    QRgb background_ = 0;
    size_t next_ = 0;
    QTimer timer_;
};
