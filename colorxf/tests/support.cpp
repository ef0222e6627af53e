/*
 * Gives tests a privately loaded copy of the library, scratch directories and a set of colour
 * profiles. Module copies the shared object into its own directory, loads it, binds its exports
 * and collects its messages through capture; its destructor undoes this in reverse. fixtures
 * locates installed profiles and generates the others once per process, using the helpers in the
 * unnamed namespace. Both rely on temp_dir, whose base path is fixed at its first call, because
 * each Module changes TMPDIR for the whole process.
 */
#include "support.h"

#include <lcms2.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace cxt {

namespace {

// Message handler installed by Module, with the Module itself as user. The lock is shared by all
// modules and covers only this append, so a test should read reports when no library call is
// running.
void capture(void* user, const char* caption, const char* text, uint32_t kind)
{
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    static_cast<Module*>(user)->reports.push_back({caption, text, kind});
}

// Keeps directories with the same tag apart within one process; the process id in the name
// separates processes.
std::atomic<int> g_counter{0};

} // namespace

fs::path temp_dir(const std::string& tag)
{
    static const fs::path base = fs::temp_directory_path();   // before any Module sets TMPDIR
    fs::path d = base / ("colorxf-test-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(g_counter++));
    // A directory left by an earlier process with the same id would otherwise bring in old files.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

void write_file(const fs::path& p, const std::string& bytes)
{
    std::ofstream o(p, std::ios::binary);
    o << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const fs::path& p)
{
    std::ifstream i(p, std::ios::binary);
    std::stringstream s;
    s << i.rdbuf();
    return s.str();
}

// Loading from a fresh path makes the loader treat the copy as a separate library with its own
// static state. The directory must come from temp_dir before TMPDIR is changed, or the first
// module would set the base for later ones.
Module::Module(const std::string& name) : name_(name)
{
    dir_ = temp_dir("module");
    fs::create_directories(dir_ / "tmp");
    fs::permissions(dir_ / "tmp", fs::perms::owner_all);
    fs::copy_file(COLORXF_LIB_PATH, dir_ / name_);
    // Set before dlopen so that code run while the library loads already sees the private
    // directory.
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    handle_ = dlopen((dir_ / name_).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    // A missing export fails here with its name, not later as a call through a null pointer.
    auto sym = [&](const char* n) {
        void* p = dlsym(handle_, n);
        if (!p)
            throw std::runtime_error(std::string("missing export ") + n);
        return p;
    };
// The cast takes its type from the Api field, and dlsym checks no signatures, so each field must
// be paired with the right export name by hand.
#define BIND(field, name) api_.field = reinterpret_cast<decltype(api_.field)>(sym(name))
    BIND(SetMessageHandler, "KT_SetMessageHandler");
    BIND(CreateICCTransform, "KT_CreateICCTransform");
    BIND(ReleaseICCTransform, "KT_ReleaseICCTransform");
    BIND(DoICCTransform, "KT_DoICCTransform");
    BIND(GetProfileInfo, "KT_GetProfileInfo");
    BIND(DoGenTransform, "KT_DoGenTransform");
    BIND(CreateTransformTable, "KT_CreateTransformTable");
    BIND(ReleaseTransformTable, "KT_ReleaseTransformTable");
    BIND(DoTransformTable, "KT_DoTransformTable");
    BIND(DoTransformTableBulk, "KT_DoTransformTableBulk");
    BIND(KTBB_Create, "KTBB_CreateTransformTables");
    BIND(KTBB_Convert, "KTBB_ConvertBulk");
    BIND(KTBB_Release, "KTBB_ReleaseTransformTables");
    BIND(KTBB2_Create, "KTBB2_CreateTransformTables");
    BIND(KTBB2_Convert, "KTBB2_ConvertBulk");
    BIND(KTBB2_Release, "KTBB2_ReleaseTransformTables");
    BIND(EnableCache, "KT_EnableTransformTableCache");
    BIND(InitArcHeader, "KT_InitICCArcHeader");
    BIND(MoveEntry, "KT_MoveICCEntry");
    BIND(ExtractEntry, "KT_ExtractTempICCEntry");
#undef BIND
    // The handler receives this pointer, so the Module must stay at the same address until its
    // destructor clears the handler.
    api_.SetMessageHandler(capture, this);
}

// The handler is removed while the library is still loaded. After dlclose the pointers from api()
// are dead. The error code overload keeps a failed cleanup from throwing out of the destructor.
Module::~Module()
{
    api_.SetMessageHandler(nullptr, nullptr);
    dlclose(handle_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// Replaces what follows the last dot: libcolorxf.so gives libcolorxf.CTD. Without a dot, npos + 1
// wraps to 0 and the name is just CTD.
fs::path Module::archive() const
{
    std::string n = name_.substr(0, name_.find_last_of('.') + 1) + "CTD";
    return dir_ / n;
}

// Both strings must match exactly; the kind is not compared.
bool Module::has_report(const std::string& caption, const std::string& text) const
{
    for (const Report& r : reports)
        if (r.caption == caption && r.text == text)
            return true;
    return false;
}

KtProfileSource file_source(const fs::path& p)
{
    KtProfileSource s{};
    s.kind = 0;
    // A path too long for the field is cut short but still terminated.
    std::snprintf(s.u.path, sizeof s.u.path, "%s", p.c_str());
    return s;
}

KtProfileSource entry_source(int32_t id)
{
    KtProfileSource s{};
    s.kind = 1;
    s.u.entry.id = id;
    return s;
}

KtProfileSource none_source()
{
    KtProfileSource s{};
    s.kind = -1;
    return s;
}

// ---- generated profiles ---------------------------------------------------

namespace {

// Lab (v4 encoded, or v2 encoded) -> a plausible ink set: CMY = 1 - sRGB.
struct InkModel {
    // Takes Lab doubles and gives RGB doubles; it must outlive the sampling in ink_pipeline.
    cmsHTRANSFORM lab_to_rgb;
    int inks;
};

int sample_inks(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    auto* m = static_cast<InkModel*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(m->lab_to_rgb, &lab, rgb, 1);
    double c = 1 - std::clamp(rgb[0], 0.0, 1.0), mm = 1 - std::clamp(rgb[1], 0.0, 1.0),
           y = 1 - std::clamp(rgb[2], 0.0, 1.0);
    // The fourth ink is half the shared gray, and the last two are 30% of cyan and magenta. RGB
    // 0.2, 0.5, 0.9 gives 0.8, 0.5, 0.1, 0.05, 0.24, 0.15; a three-ink profile uses only the first
    // three.
    double v[6] = {c, mm, y, std::min({c, mm, y}) * 0.5, c * 0.3, mm * 0.3};
    for (int i = 0; i < m->inks; ++i)
        out[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(v[i], 0.0, 1.0) * 65535));
    return 1;
}

int sample_lab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    // inks -> Lab: a crude inverse (the profile needs an AToB direction too)
    auto* m = static_cast<InkModel*>(cargo);
    (void)m;
    // Only the first three inks count, even for six. No ink gives L = 100 and full CMY gives L =
    // 0, both neutral.
    double c = in[0] / 65535.0, mm = in[1] / 65535.0, y = in[2] / 65535.0;
    cmsCIELab lab{100.0 * (1 - (c + mm + y) / 3), 40 * (mm - c), 40 * (y - mm)};
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

// Builds one direction of the profile, Lab to inks when b2a is set and inks to Lab otherwise. The
// caller frees the result. m is used only during sampling, so it need not outlive the call.
cmsPipeline* ink_pipeline(cmsContext ctx, InkModel& m, bool b2a)
{
    int in = b2a ? 3 : m.inks, out = b2a ? m.inks : 3;
    cmsPipeline* p = cmsPipelineAlloc(ctx, in, out);
    // The grid size is raised to the number of inputs: 17 points on three Lab axes make 4913
    // nodes, while 5 points on six inks already make 15625.
    cmsStage* clut = cmsStageAllocCLut16bit(ctx, b2a ? 17 : 5, in, out, nullptr);
    cmsStageSampleCLut16bit(clut, b2a ? sample_inks : sample_lab, &m, 0);
    cmsToneCurve* lin = cmsBuildGamma(ctx, 1.0);
    cmsToneCurve* curves_in[8] = {lin, lin, lin, lin, lin, lin, lin, lin};
    // The linear curves change no values, but the version 4 LUT tags expect curves around the
    // CLUT. Little CMS copies the curves into each stage, so lin can be freed below.
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(ctx, in, curves_in));
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(ctx, out, curves_in));
    cmsFreeToneCurve(lin);
    return p;
}

void make_ink_profile(const fs::path& path, cmsColorSpaceSignature space, int inks, const char* desc)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    InkModel m{cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0), inks};
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, space);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", desc);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* b2a = ink_pipeline(nullptr, m, true);
    cmsPipeline* a2b = ink_pipeline(nullptr, m, false);
    // The perceptual and relative colorimetric tags share one table, so both intents give the same
    // inks. Writing a tag copies the pipeline, which is why both can be freed before the save.
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsWriteTag(h, cmsSigBToA1Tag, b2a);
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsWriteTag(h, cmsSigAToB1Tag, a2b);
    cmsPipelineFree(b2a);
    cmsPipelineFree(a2b);
    if (!cmsSaveProfileToFile(h, path.c_str()))
        throw std::runtime_error("cannot save " + path.string());
    cmsCloseProfile(h);
    cmsDeleteTransform(m.lab_to_rgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
}

// Bakes the RGB to CMYK transform into one device link profile. Both source files must already
// exist.
void make_link(const fs::path& path, const fs::path& rgb, const fs::path& cmyk)
{
    cmsHPROFILE a = cmsOpenProfileFromFile(rgb.c_str(), "r");
    cmsHPROFILE b = cmsOpenProfileFromFile(cmyk.c_str(), "r");
    cmsHTRANSFORM x = cmsCreateTransform(a, TYPE_RGB_16, b, TYPE_CMYK_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE link = cmsTransform2DeviceLink(x, 4.3, 0);
    if (!link || !cmsSaveProfileToFile(link, path.c_str()))
        throw std::runtime_error("cannot save device link");
    cmsCloseProfile(link);
    cmsDeleteTransform(x);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
}

// Starts from the built-in sRGB profile and writes known texts over its descriptive tags, so tests
// can compare exact strings.
void make_named(const fs::path& path)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    auto text = [&](cmsTagSignature sig, const char* s) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", s);
        cmsWriteTag(h, sig, mlu);
        cmsMLUfree(mlu);
    };
    // The repeated line breaks give a description with blank lines inside.
    text(cmsSigProfileDescriptionTag, "A\r\n\r\n\r\nB");
    text(cmsSigDeviceMfgDescTag, "Korvane");
    text(cmsSigDeviceModelDescTag, "Model 7");
    text(cmsSigCopyrightTag, "No copyright");
    if (!cmsSaveProfileToFile(h, path.c_str()))
        throw std::runtime_error("cannot save named profile");
    cmsCloseProfile(h);
}

// Order matters, since the first path that exists wins; if none does, this throws.
fs::path first_existing(std::initializer_list<const char*> list)
{
    for (const char* p : list)
        if (fs::exists(p))
            return p;
    throw std::runtime_error("missing fixture profile; run scripts/install-deps.sh");
}

} // namespace

const Fixtures& fixtures()
{
    // Built on the first call. If an exception escapes, the static stays unset and the next call
    // tries again.
    static const Fixtures f = [] {
        Fixtures x;
        x.srgb = first_existing({"/usr/share/color/icc/colord/sRGB.icc"});
        x.adobe = first_existing({"/usr/share/color/icc/colord/AdobeRGB1998.icc"});
        x.cmyk = first_existing({"/usr/share/color/icc/ghostscript/default_cmyk.icc"});
        x.ps_cmyk = first_existing({"/usr/share/color/icc/ghostscript/ps_cmyk.icc"});
        x.gray = first_existing({"/usr/share/color/icc/ghostscript/sgray.icc", "/usr/share/color/icc/Gray.icc"});
        x.argyll_srgb = first_existing({"/usr/share/color/argyll/ref/sRGB.icm"});
        static const fs::path d = temp_dir("fixtures");
        // Registered after d is constructed, so at exit it runs before d is destroyed and can
        // still use the path.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(d, ec);
        });
        x.cmy = d / "cmy.icc";
        x.six = d / "six.icc";
        x.link = d / "link.icc";
        x.named = d / "named.icc";
        x.not_icc = d / "not_icc.icc";
        make_ink_profile(x.cmy, cmsSigCmyData, 3, "Generated CMY printer");
        // The signature has the same value that make_icc maps to kind 6.
        make_ink_profile(x.six, static_cast<cmsColorSpaceSignature>(0x36434C52), 6, "Generated 6CLR printer");
        // Needs x.srgb and x.cmyk, which are set above.
        make_link(x.link, x.srgb, x.cmyk);
        make_named(x.named);
        write_file(x.not_icc, "this is not an ICC profile\n");
        return x;
    }();
    return f;
}

} // namespace cxt
