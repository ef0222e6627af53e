/*
 * Tries the two files of the bitmap folder before the name itself and remembers the outcome under
 * the upper-cased name.
 */
#include "wizard/controls/bitmap_lookup.h"

#include "env/env_text.h"
#include "env/install_env.h"
#include "machine/files.h"

QPixmap CBitmapLookup::Load(const std::string& name) const
{
    if (name.empty())
        return {};
    const std::string key = UpperCase(name);
    if (const auto found = cache_.find(key); found != cache_.end())
        return found->second;
    QPixmap pixmap;
    for (const std::string& candidate :
         {std::string(kBitmapFolder) + name + ".bmp", std::string(kBitmapFolder) + name + ".png", name}) {
        const std::string path = env_.ResolveFileName(candidate, false);
        std::string bytes;
        if (path.empty() || machine::ReadWholeFile(path, bytes) != 0)
            continue;
        // A file that is read but does not decode as an image leads on to the next candidate.
        if (pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                static_cast<uint>(bytes.size())))
            break;
    }
    // A null pixmap is kept too, so a missing bitmap is searched for only once.
    cache_[key] = pixmap;
    return pixmap;
}
