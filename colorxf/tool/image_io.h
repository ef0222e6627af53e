// Image files for the colorxf tool: RGB PNG and TIFF in, separated TIFF and
// PNG planes out (libpng, libtiff).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0x00RRGGBB
};

// Reads a PNG or TIFF (by content); false with a message on failure.
// Transparent and half-transparent pixels are laid over paper white.
bool read_rgb_image(const std::string& path, RgbImage& out, std::string& error);
// Writes an 8-bit separated TIFF with `inks` samples per pixel (4 = CMYK).
bool write_separated_tiff(const std::string& path, uint32_t width, uint32_t height, int inks,
                          const std::vector<uint8_t>& samples, std::string& error);
// Writes an 8-bit gray PNG.
bool write_gray_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& gray,
                    std::string& error);
