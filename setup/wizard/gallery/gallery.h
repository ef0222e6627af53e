// The wizard gallery: every page of a package, in English and in each
// right-to-left language the package has, drawn on the offscreen platform
// (or in real windows of the display) and saved as PNG. Each language runs
// the installer's own start-up (items, start section, language, options)
// in a machine root of its own below the output folder. The pages that
// list what a run finds are entered, so they show it: the network pages
// find a simulated network printer (netprinter-sim on a loopback address)
// through the package's network helpers (the build's sample helpers when
// the package has none), the naming pages list the items' printers. The
// other pages are prepared but not entered, so none starts its work.
#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

struct GalleryPicture {
    std::string language;  // the string file's abbreviation ("EN", "AB")
    bool rightToLeft = false;
    std::string section;   // the page's dialog section, or INIT_WINDOW
    std::filesystem::path file;
    QImage image;
};

// Where the pages are drawn: offscreen into an image, or in real windows
// of the display, grabbed from the screen as a person would see them.
enum class GallerySurface { Offscreen, Screen };

// Needs a QApplication. Draws the package whose setup.dat lies in
// `package` into `output`/<language>/<section>.png; an empty list when the
// package cannot be started.
std::vector<GalleryPicture> RenderGallery(const std::filesystem::path& package,
                                          const std::filesystem::path& output,
                                          GallerySurface surface = GallerySurface::Offscreen);
