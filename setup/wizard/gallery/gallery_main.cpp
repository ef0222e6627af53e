// wizard-gallery [--screen] [package folder [output folder]]: draws every
// page of the package (the demo package by default) in English and in its
// right-to-left languages, and saves them as PNG files (by default in
// build/gallery/<language>/). Offscreen by default; with --screen each
// page is shown in a real window of the display (DISPLAY, for example an
// Xvfb server) and grabbed from the screen.
#include "wizard/gallery/gallery.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool onScreen = !arguments.empty() && arguments.front() == "--screen";
    if (onScreen)
        arguments.erase(arguments.begin());
    setenv("QT_QPA_PLATFORM", onScreen ? "xcb" : "offscreen", 1);
    const std::filesystem::path package = arguments.size() > 0 ? arguments[0] : DEMO_PACKAGE;
    const std::filesystem::path output = arguments.size() > 1 ? arguments[1] : GALLERY_DIR;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const std::vector<GalleryPicture> pictures =
        RenderGallery(package, output, onScreen ? GallerySurface::Screen : GallerySurface::Offscreen);
    if (pictures.empty()) {
        std::fprintf(stderr, "wizard-gallery: no page of %s could be drawn\n", package.c_str());
        return 1;
    }
    std::map<std::string, int> perLanguage;
    for (const GalleryPicture& picture : pictures)
        ++perLanguage[picture.language + (picture.rightToLeft ? " (right to left)" : "")];
    for (const auto& [language, count] : perLanguage)
        std::printf("%-22s %d pages\n", language.c_str(), count);
    std::printf("The pictures are in %s\n", std::filesystem::absolute(output).c_str());
    return 0;
}
