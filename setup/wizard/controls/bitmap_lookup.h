// Bitmaps named in the configuration (BACK_BMP, a picture's NAME, the
// link bitmaps ...). A package carries them as image files that any paint
// program writes: "<NAME>.bmp" or "<NAME>.png" in the folder "data\Bitmaps"
// beside the program, looked up without regard to case. A name that is a
// path to an image file (absolute, or relative to the program's folder)
// is taken as it is.
#pragma once

#include <QPixmap>

#include <map>
#include <string>

class CInstallEnv;

class CBitmapLookup {
public:
    static constexpr const char* kBitmapFolder = ".\\data\\Bitmaps\\";

    explicit CBitmapLookup(const CInstallEnv& env) : env_(env) {}

    // A null pixmap when no bitmap of that name can be read.
    QPixmap Load(const std::string& name) const;

private:
    const CInstallEnv& env_;
    mutable std::map<std::string, QPixmap> cache_;
};
