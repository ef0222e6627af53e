/*
 * Reads RGB images into 0x00RRGGBB pixels and writes ink samples and gray planes. Reading starts
 * with the file's first bytes, which pick libpng's simplified interface or libtiff's RGBA reader;
 * both paths bound the pixel count before they allocate and give top-down rows without padding.
 * Writing takes buffers in the same tight layout, so the caller must supply width times height
 * samples per channel. Failures come back as false with a text in the error argument; nothing is
 * printed here.
 */
#include "image_io.h"

#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The most pixels read: far beyond a page at printer resolution, and small
// enough that a damaged header cannot make the tool ask for gigabytes.
constexpr uint64_t kMaxPixels = uint64_t{1} << 27;

bool read_png(const std::string& path, RgbImage& out, std::string& error)
{
    // The structure must be zeroed and carry the version before the first libpng call, which
    // checks both.
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        error = img.message;
        return false;
    }
    // The product is formed in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (uint64_t(img.width) * img.height > kMaxPixels) {
        png_image_free(&img);
        error = path + ": image too large";
        return false;
    }
    // The format is set after the header was read, since reading it fills in the file's own
    // format, and before PNG_IMAGE_SIZE, which computes the buffer from it.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    // Transparent parts are laid over paper white, as a printer shows them.
    const png_color paper = {255, 255, 255};
    if (!png_image_finish_read(&img, &paper, rgb.data(), 0, nullptr)) {
        error = img.message;
        png_image_free(&img);
        return false;
    }
    out.width = img.width;
    out.height = img.height;
    out.pixels.resize(size_t(img.width) * img.height);
    // The bytes 0x12, 0x34, 0x56 become 0x123456.
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return true;
}

void silence(const char*, const char*, va_list) {}

bool read_tiff(const std::string& path, RgbImage& out, std::string& error)
{
    TIFFSetWarningHandler(silence);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        error = "cannot open TIFF";
        return false;
    }
    // A missing size tag leaves its zero here and is refused below.
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0 || uint64_t(w) * h > kMaxPixels) {
        TIFFClose(t);
        error = "bad TIFF size";
        return false;
    }
    // libtiff's plain RGBA reader puts the bottom row first; asking for the top-left origin gives
    // the row order of the PNG path.
    std::vector<uint32_t> rgba(size_t(w) * h);
    if (!TIFFReadRGBAImageOriented(t, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        TIFFClose(t);
        error = "cannot decode TIFF";
        return false;
    }
    TIFFClose(t);
    out.width = w;
    out.height = h;
    out.pixels.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        // libtiff delivers premultiplied alpha: laying the pixel over paper
        // white adds the uncovered part of white to each component.
        const uint32_t uncovered = 255 - TIFFGetA(rgba[i]);
        // With alpha 128 the uncovered part is 127: black (0) becomes 127, and full red, stored as
        // 128, becomes 255. The clamp below catches components larger than their alpha, such as
        // 200 at alpha 100, which gives 355.
        const uint32_t r = TIFFGetR(rgba[i]) + uncovered, g = TIFFGetG(rgba[i]) + uncovered,
                       b = TIFFGetB(rgba[i]) + uncovered;
        out.pixels[i] = (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | (b > 255 ? 255 : b);
    }
    return true;
}

} // namespace

bool read_rgb_image(const std::string& path, RgbImage& out, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    unsigned char sig[8] = {};
    size_t n = std::fread(sig, 1, 8, f);
    std::fclose(f);
    if (n == 8 && png_sig_cmp(sig, 0, 8) == 0)
        return read_png(path, out, error);
    if (n >= 4 && ((sig[0] == 'I' && sig[1] == 'I') || (sig[0] == 'M' && sig[1] == 'M')))
        return read_tiff(path, out, error);
    error = path + ": neither PNG nor TIFF";
    return false;
}

bool write_separated_tiff(const std::string& path, uint32_t width, uint32_t height, int inks,
                          const std::vector<uint8_t>& samples, std::string& error)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        error = "cannot create " + path;
        return false;
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, inks);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(t, TIFFTAG_INKSET, inks == 4 ? INKSET_CMYK : INKSET_MULTIINK);
    if (inks != 4)
        TIFFSetField(t, TIFFTAG_NUMBEROFINKS, inks);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // libtiff derives the default strip size from the length of a row, so width, samples and bits
    // must be set first.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(t, const_cast<uint8_t*>(samples.data()) + size_t(y) * width * inks, y, 0) >= 0;
    TIFFClose(t);
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

bool write_gray_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& gray,
                    std::string& error)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = width;
    img.height = height;
    img.format = PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&img, path.c_str(), 0, gray.data(), 0, nullptr)) {
        error = img.message;
        return false;
    }
    return true;
}
