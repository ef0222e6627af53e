// Test support for colorxf: a private copy of libcolorxf.so loaded through
// its exports only (its archive and cache live in a private directory),
// profile fixtures from Debian packages and generated with Little CMS, and
// captured reports.
#pragma once

#include "colorxf.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cxt {

namespace fs = std::filesystem;

struct Report {
    std::string caption, text;
    uint32_t kind;
};

// The exports of one loaded copy of the module.
struct Api {
    decltype(&KT_SetMessageHandler) SetMessageHandler;
    decltype(&KT_CreateICCTransform) CreateICCTransform;
    decltype(&KT_ReleaseICCTransform) ReleaseICCTransform;
    decltype(&KT_DoICCTransform) DoICCTransform;
    decltype(&KT_GetProfileInfo) GetProfileInfo;
    decltype(&KT_DoGenTransform) DoGenTransform;
    decltype(&KT_CreateTransformTable) CreateTransformTable;
    decltype(&KT_ReleaseTransformTable) ReleaseTransformTable;
    decltype(&KT_DoTransformTable) DoTransformTable;
    decltype(&KT_DoTransformTableBulk) DoTransformTableBulk;
    decltype(&KTBB_CreateTransformTables) KTBB_Create;
    decltype(&KTBB_ConvertBulk) KTBB_Convert;
    decltype(&KTBB_ReleaseTransformTables) KTBB_Release;
    decltype(&KTBB2_CreateTransformTables) KTBB2_Create;
    decltype(&KTBB2_ConvertBulk) KTBB2_Convert;
    decltype(&KTBB2_ReleaseTransformTables) KTBB2_Release;
    decltype(&KT_EnableTransformTableCache) EnableCache;
    decltype(&KT_InitICCArcHeader) InitArcHeader;
    decltype(&KT_MoveICCEntry) MoveEntry;
    decltype(&KT_ExtractTempICCEntry) ExtractEntry;
};

// Loads a fresh copy of libcolorxf.so into dir/ (module dir) with TMPDIR =
// dir/tmp. One module per process is enough for most tests; a test that
// needs a new process-wide state (time stamps) loads another copy.
class Module {
public:
    explicit Module(const std::string& name = "libcolorxf.so");
    ~Module();
    const Api& api() const { return api_; }
    fs::path dir() const { return dir_; }
    fs::path archive() const;           // module path with the extension CTD
    fs::path cache_dir() const { return dir_ / "tmp"; }
    fs::path lib() const { return dir_ / name_; }
    std::vector<Report> reports;        // captured by the installed handler
    void clear_reports() { reports.clear(); }
    bool has_report(const std::string& caption, const std::string& text) const;

private:
    fs::path dir_;
    std::string name_;
    void* handle_ = nullptr;
    Api api_{};
};

// Profile fixtures (paths). Debian packages, and generated ones.
struct Fixtures {
    fs::path srgb;          // colord sRGB
    fs::path adobe;         // colord AdobeRGB1998
    fs::path cmyk;          // ghostscript default_cmyk.icc (v2)
    fs::path ps_cmyk;       // ghostscript ps_cmyk.icc (v4, perceptual only)
    fs::path gray;          // ghostscript sgray.icc or icc-profiles-free Gray.icc
    fs::path argyll_srgb;   // argyll-ref sRGB.icm
    fs::path cmy;           // generated CMY output profile
    fs::path six;           // generated 6CLR output profile
    fs::path link;          // generated RGB -> CMYK device link
    fs::path named;         // generated RGB profile with manufacturer/model/multi-line description
    fs::path not_icc;       // a text file
};
const Fixtures& fixtures();

fs::path temp_dir(const std::string& tag);   // fresh private directory
void write_file(const fs::path& p, const std::string& bytes);
std::string read_file(const fs::path& p);

// A member of a packed record by value. gtest's macros take their
// arguments by reference, and binding a reference to a pointer member that
// 4-byte packing leaves misaligned is undefined behaviour.
template <class T>
T field(T value)
{
    return value;
}

KtProfileSource file_source(const fs::path& p);
KtProfileSource entry_source(int32_t id);
KtProfileSource none_source();

} // namespace cxt
