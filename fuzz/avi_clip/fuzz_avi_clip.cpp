// Feeds arbitrary bytes to the AVI reader of the animation control and
// decodes every frame it finds, as a looping animation does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wizard/controls/avi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CAviClip clip;
    if (!clip.Read(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    QImage canvas = clip.NewCanvas();
    for (size_t i = 0; i < clip.FrameCount(); ++i)
        clip.DecodeFrame(i, canvas);
    return 0;
}
