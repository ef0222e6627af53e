/*
 * Finds the colour module beside the library that holds this code, binds its three bulk-conversion
 * functions, has it build its tables once, and then converts pixels in chunks through a scratch
 * buffer. The constructor stops at the first step that fails and leaves the reason in whyNot_,
 * with setup_ still null. Convert calls through the bound pointers without checking them, so it
 * may be called only once ready() is true.
 */
#include "ink_converter.h"

#include "colorxf.h"

#include <algorithm>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace sample_filter {
namespace {

// Neutral adjustments; mode 2 keeps paper white free of ink and makes
// pure black black ink only.
constexpr int32_t kMode = 2;
constexpr int32_t kNeutral = 50;
constexpr size_t kChunk = 4096;

// The directory of this library, with its final "/".
std::string OwnDirectory()
{
    // The address of this very function makes dladdr report the file the code was loaded from, not
    // the program that loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    // "/a/b/lib.so" gives "/a/b/". Without a slash, rfind gives npos, the + 1 wraps to 0 and the
    // result is empty.
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

struct InkConverter::Module {
    void* handle = nullptr;
    decltype(&KTBB_CreateTransformTables) create = nullptr;
    decltype(&KTBB_ConvertBulk) convert = nullptr;
    decltype(&KTBB_ReleaseTransformTables) release = nullptr;
    KtBulkSetup setup{};
};

InkConverter::InkConverter() : module_(std::make_unique<Module>())
{
    const std::string path = OwnDirectory() + "libcolorxf.so";
    module_->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_->handle == nullptr) {
        whyNot_ = "cannot load " + path;
        return;
    }
    module_->create = reinterpret_cast<decltype(module_->create)>(dlsym(module_->handle, "KTBB_CreateTransformTables"));
    module_->convert = reinterpret_cast<decltype(module_->convert)>(dlsym(module_->handle, "KTBB_ConvertBulk"));
    module_->release =
        reinterpret_cast<decltype(module_->release)>(dlsym(module_->handle, "KTBB_ReleaseTransformTables"));
    if (!module_->create || !module_->convert || !module_->release) {
        whyNot_ = path + " lacks the bulk conversion";
        return;
    }
    KtBulkSetup& setup = module_->setup;
    setup.mode = kMode;
    setup.cache = 0;  // a print job builds its tables once; no files left behind
    setup.brightness = setup.contrast = setup.saturation = kNeutral;
    setup.red = setup.green = setup.blue = setup.midtone = kNeutral;
    if (module_->create(&setup) != 1) {
        whyNot_ = "the colour archive beside " + path + " gives no RGB to CMYK tables";
        return;
    }
    // Set last: ready() depends on it, and the destructor takes it as the sign that there are
    // tables to release.
    setup_ = &setup;
}

InkConverter::~InkConverter()
{
    // The release function lives in the module, so it must run before dlclose unmaps it.
    if (setup_ != nullptr)
        module_->release(&module_->setup);
    if (module_->handle != nullptr)
        dlclose(module_->handle);
}

void InkConverter::Convert(const uint32_t* pixels, size_t count, uint8_t* inks)
{
    std::vector<uint32_t> chunk;
    for (size_t done = 0; done < count; done += chunk.size()) {
        // The module overwrites its input, so it works on a copy. A count of 10000 runs as 4096,
        // 4096 and 1808.
        chunk.assign(pixels + done, pixels + std::min(count, done + kChunk));
        for (uint32_t& pixel : chunk)
            pixel &= 0x00FFFFFFu;  // tag 0: an ordinary pixel
        module_->convert(&module_->setup, chunk.data(), int32_t(chunk.size()));
        // The module gives 255 - ink per byte: K, C, M, Y from the top.
        for (size_t i = 0; i < chunk.size(); ++i) {
            uint8_t* out = inks + 4 * (done + i);
            // For pure black the module's word is 0x00FFFFFF: C, M and Y become 0 and K becomes
            // 255.
            out[0] = uint8_t(255 - ((chunk[i] >> 16) & 0xFF));
            out[1] = uint8_t(255 - ((chunk[i] >> 8) & 0xFF));
            out[2] = uint8_t(255 - (chunk[i] & 0xFF));
            out[3] = uint8_t(255 - (chunk[i] >> 24));
        }
    }
}

}  // namespace sample_filter
