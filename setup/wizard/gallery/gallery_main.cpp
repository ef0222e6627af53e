// wizard-gallery [package folder [output folder]]: draws every page of the
// package (the demo package by default) in English and in its
// right-to-left languages, and saves them as PNG files (by default in
// build/gallery/<language>/).
#include "wizard/gallery/gallery.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path package = argc > 1 ? argv[1] : DEMO_PACKAGE;
    const std::filesystem::path output = argc > 2 ? argv[2] : GALLERY_DIR;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const std::vector<GalleryPicture> pictures = RenderGallery(package, output);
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
