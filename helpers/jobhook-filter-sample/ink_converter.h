// RGB to the printer's inks through libcolorxf.so, loaded from the filter
// library's own directory: the bulk conversion of the KTBB_ family with
// the profiles of the colour archive beside it (libcolorxf.CTD: entry 0
// the RGB input profile, entries 1 and 2 the CMYK printer profiles).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sample_filter {

class InkConverter {
public:
    // Loads the module and builds its tables; check ready().
    InkConverter();
    ~InkConverter();
    InkConverter(const InkConverter&) = delete;
    InkConverter& operator=(const InkConverter&) = delete;

    bool ready() const { return setup_ != nullptr; }
    const std::string& whyNot() const { return whyNot_; }

    // Pixels 0xTTRRGGBB (tag 0) become four ink bytes each, in the order
    // C, M, Y, K (0 = no ink, 255 = full ink), in `inks`.
    void Convert(const uint32_t* pixels, size_t count, uint8_t* inks);

private:
    struct Module;
    std::unique_ptr<Module> module_;
    void* setup_ = nullptr;  // the KtBulkSetup, once its tables are built
    std::string whyNot_;
};

}  // namespace sample_filter
