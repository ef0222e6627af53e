// colorxf — command-line tool for the people who build and check driver
// colour data. It uses libcolorxf.so through its exports only.
//
//   colorxf info (PROFILE | --entry N | --map ID SUB | --archive FILE --index N)
//   colorxf convert IN.(png|tif) OUT.tif [options]
//   colorxf archive [--archive FILE] COMMAND ...
//
// Run "colorxf help" for the options.
#include "colorxf.h"
#include "image_io.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

const char* kUsage =
    "usage:\n"
    "  colorxf info PROFILE                 profile information of a file\n"
    "  colorxf info --entry N               ... of entry N of the module's archive\n"
    "  colorxf info --map ID SUB            ... of the entry that the archive map names\n"
    "  colorxf info --archive FILE --index N  ... of entry N of an archive file\n"
    "\n"
    "  colorxf convert IN.png|IN.tif OUT.tif [options]\n"
    "      converts RGB to a separated TIFF (CMYK, or six inks) and writes one PNG\n"
    "      preview per ink plane (OUT_C.png, OUT_M.png, ...; white = no ink)\n"
    "    profiles:   --input PROFILE | --input-entry N   (omit both: no ICC, inversion)\n"
    "                --output PROFILE | --output-entry N | --same (input serves as output)\n"
    "    table:      --final KIND (0 profile, 2 CMY, 3 CMYK, 4 black, 5 pure black, 6 six)\n"
    "                --no-final  --slot N  --no-cache  --flags HEX (adjustment flags)\n"
    "    adjust:     --brightness --contrast --saturation --red --green --blue\n"
    "                --cyan --magenta --yellow --midtone (0..100, neutral 50)\n"
    "                --curve X1 Y1 X2 Y2 [--smooth]\n"
    "    bulk:       --bulk MODE (1..4: KTBB2_ set-up of that mode) [--tag T]\n"
    "                [--ink-lut C|M|Y|K FILE.256-binary] [--gray-lut FILE]\n"
    "    --no-preview\n"
    "    Transparent and half-transparent pixels are laid over paper white before\n"
    "    conversion, so a transparent background prints as no ink.\n"
    "\n"
    "  colorxf archive [--archive FILE] list\n"
    "  colorxf archive [--archive FILE] insert FILE [INDEX]\n"
    "  colorxf archive [--archive FILE] delete INDEX\n"
    "  colorxf archive [--archive FILE] replace INDEX FILE\n"
    "  colorxf archive [--archive FILE] move INDEX POSITION\n"
    "  colorxf archive [--archive FILE] export INDEX FILE   (.256/.SCN/.M56/.MCN as text)\n"
    "  colorxf archive [--archive FILE] extract INDEX FILE  (raw bytes)\n"
    "  colorxf archive [--archive FILE] map ID SUB ENTRY    (set a map row)\n"
    "  without --archive the module's own archive (libcolorxf.CTD beside the library)\n";

// Exit codes: 2 for a wrong command line, 1 for an operation that failed, 0 for success. The
// explicit help command prints the same text to stdout and returns 0.
int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// The files the tool reads or writes must be regular files: a FIFO would
// block, a device would never end.
bool regular_input(const std::string& path, off_t max_bytes)
{
    // stat follows symbolic links, so a link to a regular file is accepted.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "colorxf: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "colorxf: %s: not a regular file\n", path.c_str());
        return false;
    }
    // The limit is inclusive: a file of exactly max_bytes passes, which read_lut relies on for its
    // 256 bytes.
    if (st.st_size > max_bytes) {
        std::fprintf(stderr, "colorxf: %s: larger than %lld bytes\n", path.c_str(), static_cast<long long>(max_bytes));
        return false;
    }
    return true;
}

// An output file may be new or a regular file that is overwritten.
bool regular_output(const std::string& path)
{
    struct stat st;
    // A failing stat counts as a new file; if the path cannot be written, the later open reports
    // it.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "colorxf: %s: not a regular file\n", path.c_str());
        return false;
    }
    return true;
}

constexpr off_t kMaxInput = off_t{256} << 20;   // profiles, images, archive files to add

// Base 0 lets the prefix choose the notation: "16" is sixteen, "0x10" is sixteen and "010" is
// eight. The whole string must be used up, so "12x" and "" are refused. v is overwritten even when
// the result is false.
bool to_int(const char* s, long& v)
{
    char* end = nullptr;
    v = std::strtol(s, &end, 0);
    return s && *s && end && *end == '\0';
}

const char* space_name(int c)
{
    switch (c) {
    case 1: return "RGB";
    case 2: return "CMY";
    case 3: return "CMYK";
    case 6: return "6CLR";
    case 7: return "GRAY";
    default: return "other";
    }
}

// Fits multi-line text under the indented description of print_info: carriage returns are dropped
// and each new line starts with four spaces, so "a\r\nb" prints as two aligned lines.
std::string printable(const char* s)
{
    std::string o;
    for (; *s; ++s) {
        if (*s == '\r')
            continue;
        o += *s == '\n' ? std::string("\n    ") : std::string(1, *s);
    }
    return o;
}

// A negative size_override prints the size the library reported; cmd_info passes the block length
// instead for an entry it took from an archive file.
void print_info(const KtProfileInfo& i, int32_t size_override)
{
    static const char* intents[] = {"other", "saturation", "perceptual", "relative colorimetric", "absolute colorimetric"};
    // An intent outside 0..4 is shown as "other", which keeps the table index in range; the raw
    // number is printed beside it.
    int hi = i.headerIntent >= 0 && i.headerIntent <= 4 ? i.headerIntent : 0;
    std::printf("colour space:     %s (%d)\n", space_name(i.colorSpace), i.colorSpace);
    std::printf("header intent:    %s (%d)\n", intents[hi], i.headerIntent);
    std::printf("as output:        saturation %s, perceptual %s, relative %s, absolute %s\n",
                i.saturationSupported ? "yes" : "no", i.perceptualSupported ? "yes" : "no",
                i.relativeSupported ? "yes" : "no", i.absoluteSupported ? "yes" : "no");
    std::printf("size:             %d\n", size_override >= 0 ? size_override : i.size);
    std::printf("description:\n    %s\n", printable(i.description).c_str());
}

// The module's own archive: the library's path with the extension CTD.
std::string module_archive()
{
    // dlsym yields the address inside the library. The address of the function taken directly in
    // the program can be a stub of the program itself, and dladdr would then name the program's
    // file.
    Dl_info info{};
    void* symbol = dlsym(RTLD_DEFAULT, "KT_InitICCArcHeader");
    if (!symbol || dladdr(symbol, &info) == 0 || !info.dli_fname)
        return std::string();
    std::string p = info.dli_fname;
    if (p.empty())
        return p;
    // The loader may report the path as it was given, relative to the working directory. Making it
    // absolute also ensures that the search for a slash below finds one.
    if (p[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return std::string();
        p = std::string(cwd) + "/" + p;
    }
    // A dot counts as the start of an extension when it follows the last slash:
    // /usr/lib/libcolorxf.so gives /usr/lib/libcolorxf.CTD, while /opt/x.d/lib gives
    // /opt/x.d/lib.CTD.
    const size_t slash = p.find_last_of('/');
    const size_t dot = p.find_last_of('.');
    return dot == std::string::npos || dot < slash ? p + ".CTD" : p.substr(0, dot + 1) + "CTD";
}

// Tells open_archive what to do about a missing file. Existing stops before the library is called;
// MayCreate, passed for insert and map, lets the library go on.
enum class Need { Existing, MayCreate };

// A header that no rewrite of the module wrote: a wrong count, or entries
// that reach outside the file.
bool header_damaged(const KtArchiveHeader& h, off_t file_size, int& bad_entry)
{
    // -1 tells open_archive that the header or its count is at fault; an index of 0 or more names
    // the first entry that is.
    bad_entry = -1;
    if (file_size == 0)
        return false;   // an empty file is an empty archive
    // The count must be checked before the loop, since it bounds the walk through the fixed
    // entries array. A count equal to the maximum is still valid.
    if (file_size < KT_ARCHIVE_HEADER_BYTES || h.count < 0 || h.count > KT_ARCHIVE_MAX_ENTRIES)
        return true;
    for (int k = 0; k < h.count; ++k) {
        const KtArchiveEntry& e = h.entries[k];
        // The sum is formed in off_t: where that has 64 bits, an offset near the 32-bit maximum
        // plus its length cannot wrap to a small value. An entry that ends exactly at the end of
        // the file passes.
        if (e.length <= 0 || e.offset < KT_ARCHIVE_HEADER_BYTES || off_t(e.offset) + e.length > file_size) {
            bad_entry = k;
            return true;
        }
    }
    return false;
}

// Loads the archive's header. Commands that only read never create an
// archive; a damaged one is reported, not shown.
bool open_archive(KtArchive& a, std::string path, Need need)
{
    // Zeroing also terminates the path, because the memcpy below copies the characters without a
    // terminator and the length check leaves room for at least one zero byte.
    std::memset(&a, 0, sizeof a);
    // An empty path stands for the module's own archive. The parameter is a copy, so the caller's
    // string stays empty.
    if (path.empty() && (path = module_archive()).empty()) {
        std::fprintf(stderr, "colorxf: the module's archive cannot be located\n");
        return false;
    }
    if (path.size() >= sizeof a.path) {
        std::fprintf(stderr, "colorxf: archive path longer than 127 characters\n");
        return false;
    }
    // The state of the file is recorded before the library call, which may create it. For a file
    // that was missing, st holds nothing usable, so the damage check below is tied to exists.
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && need == Need::Existing) {
        std::fprintf(stderr, "colorxf: %s: no such archive\n", path.c_str());
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "colorxf: %s: not a regular file\n", path.c_str());
        return false;
    }
    std::memcpy(a.path, path.data(), path.size());
    // The second argument chooses the direction: 0 loads the header into a, 1 writes it back, as
    // the map command does.
    if (KT_InitICCArcHeader(&a, 0) == 0) {
        std::fprintf(stderr, "colorxf: %s: cannot open the archive\n", path.c_str());
        return false;
    }
    int bad_entry;
    if (exists && header_damaged(a.header, st.st_size, bad_entry)) {
        if (bad_entry >= 0)
            std::fprintf(stderr, "colorxf: %s: damaged archive (entry %d lies outside the file)\n", path.c_str(),
                         bad_entry);
        else
            std::fprintf(stderr, "colorxf: %s: damaged archive (header of %lld bytes claims %d entries)\n",
                         path.c_str(), static_cast<long long>(st.st_size), a.header.count);
        return false;
    }
    return true;
}

// A name may fill its field without a terminating zero, so the length is bounded by the field.
std::string entry_name(const KtArchiveEntry& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

// A private scratch directory for the tool's temporary files.
std::string scratch_dir()
{
    // The limit of 80 keeps the paths within the library's 127 characters: at most 79 for the
    // base, 20 for the directory name and 10 for "/entry.icc" or "/check.CTD" make 109. mkdtemp
    // replaces the X's in t itself. An empty result means failure; otherwise the caller removes
    // the directory and what it put there.
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base && std::strlen(base) < 80 ? base : "/tmp") + "/colorxf-tool-XXXXXX";
    return mkdtemp(t.data()) ? t : std::string();
}

// Most forms of the command just fill src and share the KT_GetProfileInfo call at the end. The
// --archive form is different: it takes the entry's bytes out of the named archive, writes them to
// a scratch file and queries that file as an ordinary profile path.
int cmd_info(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    KtProfileSource src;
    std::memset(&src, 0, sizeof src);
    KtProfileInfo info;
    std::memset(&info, 0, sizeof info);
    std::string a0 = argv[0];
    long v1, v2;
    const bool from_module_archive = a0 == "--entry" || a0 == "--map";
    // The header loaded here is thrown away. The step serves to report a missing or damaged
    // archive with a precise message before the library looks up the entry through src.
    if (from_module_archive) {
        KtArchive a;
        if (!open_archive(a, std::string(), Need::Existing))
            return 1;
    }
    if (a0 == "--entry" && argc == 2 && to_int(argv[1], v1)) {
        src.kind = KT_SOURCE_ENTRY;
        src.u.entry.id = int32_t(v1);
    } else if (a0 == "--map" && argc == 3 && to_int(argv[1], v1) && to_int(argv[2], v2)) {
        src.kind = KT_SOURCE_MAPPED;
        src.u.entry.id = int32_t(v1);
        src.u.entry.subIndex = int32_t(v2);
    } else if (a0 == "--archive" && argc == 4 && std::string(argv[2]) == "--index" && to_int(argv[3], v1)) {
        KtArchive a;
        if (!open_archive(a, argv[1], Need::Existing))
            return 1;
        // Action 4 returns the entry's length and hands over a heap block with its bytes, which
        // must be freed here once they are written.
        void* block = nullptr;
        int32_t n = KT_MoveICCEntry(&a, int32_t(v1), 4, &block);
        if (n <= 0) {
            std::fprintf(stderr, "colorxf: no entry %ld\n", v1);
            return 1;
        }
        const std::string dir = scratch_dir();
        const std::string tmp = dir + "/entry.icc";
        FILE* f = dir.empty() ? nullptr : std::fopen(tmp.c_str(), "wb");
        // The result of fclose counts as well, because buffered bytes may fail to reach the disk
        // only then. It stands first in its condition so that the file is closed even after a
        // short write.
        bool ok = f && std::fwrite(block, 1, size_t(n), f) == size_t(n);
        if (f)
            ok = std::fclose(f) == 0 && ok;
        std::free(block);
        if (ok) {
            // A zeroed source means a path: kind stays 0 and u.path is filled, as for a plain
            // PROFILE argument.
            src = KtProfileSource{};
            std::snprintf(src.u.path, sizeof src.u.path, "%s", tmp.c_str());
            ok = KT_GetProfileInfo(&src, &info) == 1;
        }
        // The scratch file goes before the result is examined, so a failed query leaves nothing
        // behind either. rmdir needs the directory empty, hence the order.
        if (!dir.empty()) {
            unlink(tmp.c_str());
            rmdir(dir.c_str());
        }
        if (!ok) {
            std::fprintf(stderr, "colorxf: entry %ld is not a profile\n", v1);
            return 1;
        }
        std::printf("entry:            %ld \"%s\"\n", v1, entry_name(a.header.entries[v1]).c_str());
        print_info(info, n);
        return 0;
    } else if (argc == 1 && a0[0] != '-') {
        // A profile whose name starts with a dash has to be given as ./-name to reach this branch.
        // The length must stay below the array size, since the zeroed last byte terminates the
        // copied path.
        if (a0.size() >= sizeof src.u.path) {
            std::fprintf(stderr, "colorxf: path longer than 127 characters\n");
            return 1;
        }
        if (!regular_input(a0, kMaxInput))
            return 1;
        std::memcpy(src.u.path, a0.data(), a0.size());
    } else {
        return usage();
    }
    if (KT_GetProfileInfo(&src, &info) != 1) {
        std::fprintf(stderr, "colorxf: the profile cannot be opened\n");
        return 1;
    }
    print_info(info, -1);
    return 0;
}

// A LUT file holds exactly 256 bytes.
bool read_lut(const char* path, uint8_t out[256])
{
    // A longer file is refused here by its size; a shorter one passes and is caught by the count
    // that fread returns.
    if (!regular_input(path, 256))
        return false;
    FILE* f = std::fopen(path, "rb");
    size_t n = f ? std::fread(out, 1, 256, f) : 0;
    if (f)
        std::fclose(f);
    if (n != 256)
        std::fprintf(stderr, "colorxf: %s: a LUT file holds 256 bytes\n", path);
    return n == 256;
}

// Parses all options first, then reads the image and converts it by one of two routes: the KTBB2_
// set-up with --bulk, or a KtTable without it. Both fill samples with interleaved inks in C, M, Y,
// K order (or six inks as the table gives them), and the TIFF and the previews are written from
// that one buffer.
int cmd_convert(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string in_path = argv[0], out_path = argv[1];
    KtTransformContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    // Both kinds must be set explicitly, because the zero that memset leaves would mean a profile
    // path.
    ctx.input.kind = KT_SOURCE_NONE;
    ctx.output.kind = KT_SOURCE_NONE;
    KtAdjustments adj;
    std::memset(&adj, 0, sizeof adj);
    // 50 is the neutral setting, so an adjustment structure that is passed on for one option
    // leaves the other sliders without effect.
    adj.brightness = adj.contrast = adj.saturation = adj.red = adj.green = adj.blue = 50;
    adj.cyan = adj.magenta = adj.yellow = adj.midtone = 50;
    bool use_adj = false, preview = true, no_cache = false;
    int final_kind = 3, bulk = 0;
    long tag = 0;
    // The map holds pointers into adj, so one branch of the option loop serves all ten sliders.
    // adj has to stay where it is while the loop runs.
    std::map<std::string, int32_t*> adj_fields = {
        {"--brightness", &adj.brightness}, {"--contrast", &adj.contrast}, {"--saturation", &adj.saturation},
        {"--red", &adj.red},               {"--green", &adj.green},       {"--blue", &adj.blue},
        {"--cyan", &adj.cyan},             {"--magenta", &adj.magenta},   {"--yellow", &adj.yellow},
        {"--midtone", &adj.midtone}};
    uint8_t ink_luts[4][256], gray_lut[256];
    bool have_ink[4] = {}, have_gray = false;
    // Turns a path into a source, clearing whatever an earlier option stored there. A path without
    // room for its terminator is refused, not cut.
    auto path_source = [](KtProfileSource& s, const char* p) {
        std::memset(&s, 0, sizeof s);
        if (std::strlen(p) >= sizeof s.u.path)
            return false;
        std::strcpy(s.u.path, p);
        return true;
    };
    for (int i = 2; i < argc; ++i) {
        std::string o = argv[i];
        long v;
        // True when n more arguments follow the option. Missing arguments or a malformed number
        // make most branches fail their condition, so the option ends in the last else with its
        // message.
        auto need = [&](int n) { return i + n < argc; };
        if (adj_fields.count(o) && need(1) && to_int(argv[i + 1], v)) {
            *adj_fields[o] = int32_t(v);
            use_adj = true;
            ++i;
        } else if (o == "--curve" && need(4)) {
            long c[4];
            for (int k = 0; k < 4; ++k)
                if (!to_int(argv[i + 1 + k], c[k]))
                    return usage();
            // The points arrive as input and output pairs: --curve 10 20 200 230 maps 10 to 20 at
            // the low end and 200 to 230 at the high end.
            adj.curveInLow = int32_t(c[0]), adj.curveOutLow = int32_t(c[1]);
            adj.curveInHigh = int32_t(c[2]), adj.curveOutHigh = int32_t(c[3]);
            use_adj = true;
            i += 4;
        } else if (o == "--smooth") {
            adj.curveFlags |= KT_CURVE_SMOOTH;
        } else if (o == "--flags" && need(1) && to_int(argv[i + 1], v)) {
            adj.flags = uint32_t(v);
            use_adj = true;
            ++i;
        } else if (o == "--input" && need(1)) {
            if (!path_source(ctx.input, argv[++i]))
                return usage();
        } else if (o == "--output" && need(1)) {
            if (!path_source(ctx.output, argv[++i]))
                return usage();
        } else if ((o == "--input-entry" || o == "--output-entry") && need(1) && to_int(argv[i + 1], v)) {
            KtProfileSource& s = o == "--input-entry" ? ctx.input : ctx.output;
            std::memset(&s, 0, sizeof s);
            s.kind = KT_SOURCE_ENTRY;
            s.u.entry.id = int32_t(v);
            ++i;
        } else if (o == "--same") {
            // Undoes an earlier --output; among --same, --output and --output-entry the last one
            // given wins.
            ctx.output.kind = KT_SOURCE_NONE;
        } else if (o == "--final" && need(1) && to_int(argv[i + 1], v)) {
            final_kind = int(v);
            ++i;
        } else if (o == "--no-final") {
            ctx.flags |= KT_CTX_NO_FINAL;
        } else if (o == "--slot" && need(1) && to_int(argv[i + 1], v)) {
            ctx.slot = int32_t(v);
            ++i;
        } else if (o == "--no-cache") {
            no_cache = true;
        } else if (o == "--no-preview") {
            // The range tests of --bulk and --tag below are part of their conditions, so --bulk 5
            // is reported like an unknown option.
            preview = false;
        } else if (o == "--bulk" && need(1) && to_int(argv[i + 1], v) && v >= 1 && v <= 4) {
            bulk = int(v);
            ++i;
        } else if (o == "--tag" && need(1) && to_int(argv[i + 1], tag) && tag >= 0 && tag <= 255) {
            ++i;
        } else if (o == "--ink-lut" && need(2)) {
            const char* inks = "CMYK";
            // strchr also finds the terminating zero, which an empty argument would match; the
            // test of *p excludes that. The position gives the table's index, so Y selects 2.
            const char* p = std::strchr(inks, argv[i + 1][0]);
            if (!p || !*p)
                return usage();
            if (!read_lut(argv[i + 2], ink_luts[p - inks]))
                return 1;
            have_ink[p - inks] = true;
            i += 2;
        } else if (o == "--gray-lut" && need(1)) {
            if (!read_lut(argv[++i], gray_lut))
                return 1;
            have_gray = true;
        } else {
            std::fprintf(stderr, "colorxf: unknown or incomplete option %s\n", o.c_str());
            return usage();
        }
    }

    // Checked before decoding and conversion, so an unusable output path costs no work. The image
    // has its own limit of 1 GiB, larger than kMaxInput.
    if (!regular_input(in_path, off_t{1} << 30) || !regular_output(out_path))
        return 1;
    RgbImage img;
    std::string error;
    if (!read_rgb_image(in_path, img, error)) {
        std::fprintf(stderr, "colorxf: %s\n", error.c_str());
        return 1;
    }
    const size_t n = img.pixels.size();
    if (n > size_t(INT32_MAX)) {
        std::fprintf(stderr, "colorxf: image too large\n");
        return 1;
    }
    int inks = 4;
    std::vector<uint8_t> samples;   // C, M, Y, K (or six inks) per pixel

    if (bulk) {
        if (ctx.input.kind == KT_SOURCE_NONE) {
            std::fprintf(stderr, "colorxf: --bulk needs --input (and --output) profiles\n");
            return 1;
        }
        KtBulkSetup2 s;
        std::memset(&s, 0, sizeof s);
        s.mode = bulk;
        s.cache = no_cache ? 0 : 1;
        s.brightness = adj.brightness, s.contrast = adj.contrast, s.saturation = adj.saturation;
        s.red = adj.red, s.green = adj.green, s.blue = adj.blue, s.midtone = adj.midtone;
        s.curveInLow = adj.curveInLow, s.curveOutLow = adj.curveOutLow;
        s.curveInHigh = adj.curveInHigh, s.curveOutHigh = adj.curveOutHigh;
        s.curveSmooth = (adj.curveFlags & KT_CURVE_SMOOTH) ? 1 : 0;
        s.input = ctx.input;
        s.output = ctx.output;
        // The set-up receives pointers to the local tables, not copies, so they must outlive its
        // use. A null pointer marks a table that was not given.
        for (int k = 0; k < 4; ++k)
            s.channelLuts[k] = have_ink[k] ? ink_luts[k] : nullptr;
        s.grayLutSource = have_gray ? gray_lut : nullptr;
        // A result of 1 without table0 counts as a failure too. The set-up is released on this
        // path as well as after a conversion.
        if (KTBB2_CreateTransformTables(&s) != 1 || !s.table0) {
            std::fprintf(stderr, "colorxf: the bulk set-up could not build its tables\n");
            KTBB2_ReleaseTransformTables(&s);
            return 1;
        }
        // The conversion works in place, so it gets a copy of the pixels. Their top byte is zero
        // and takes the tag: tag 1 turns 0x00FF8000 into 0x01FF8000.
        std::vector<uint32_t> px = img.pixels;
        for (auto& p : px)
            p |= uint32_t(tag) << 24;
        KTBB2_ConvertBulk(&s, px.data(), int32_t(n));
        KTBB2_ReleaseTransformTables(&s);
        samples.resize(n * 4);
        // Each converted byte holds the complement of an ink, with K in the top byte, then C, M
        // and Y. 0xFF00FFFF therefore gives C 255 and no M, Y or K.
        for (size_t i = 0; i < n; ++i) {
            samples[4 * i + 0] = uint8_t(255 - ((px[i] >> 16) & 255));
            samples[4 * i + 1] = uint8_t(255 - ((px[i] >> 8) & 255));
            samples[4 * i + 2] = uint8_t(255 - (px[i] & 255));
            samples[4 * i + 3] = uint8_t(255 - (px[i] >> 24));
        }
    } else {
        const bool with_ctx = ctx.input.kind != KT_SOURCE_NONE;
        if (with_ctx) {
            ctx.outputSettings.finalKind = final_kind;
            if (no_cache)
                ctx.flags |= KT_CTX_NO_CACHE;
        }
        // The final kind and the cache switch go into both structures, because either pointer may
        // be null in the call below: adj when a profile is used without adjustments, ctx when
        // there is no input profile.
        adj.outputSettings.finalKind = final_kind;
        if (no_cache)
            adj.flags |= KT_ADJ_NO_CACHE;
        KtTable* t = KT_CreateTransformTable(with_ctx ? &ctx : nullptr, (use_adj || !with_ctx) ? &adj : nullptr);
        if (!t) {
            std::fprintf(stderr, "colorxf: no table could be built\n");
            return 1;
        }
        if (with_ctx)
            std::fprintf(stderr, "colorxf: %s -> %s, profile kind %d, final kind %d, %d channel(s)\n",
                         ctx.inputDescription[0] ? "input" : "?", "output", ctx.profileKind, ctx.finalKind,
                         t->channels);
        // Six-ink tables are applied one pixel at a time, from R, G, B bytes straight into that
        // pixel's six samples. The bulk call in the other branch fills four bytes per pixel.
        if (t->channels == 6) {
            inks = 6;
            samples.resize(n * 6);
            for (size_t i = 0; i < n; ++i) {
                uint8_t rgb[3] = {uint8_t(img.pixels[i] >> 16), uint8_t(img.pixels[i] >> 8), uint8_t(img.pixels[i])};
                KT_DoTransformTable(t, rgb, &samples[6 * i]);
            }
        } else {
            // The table delivers Y, M, C, K, so the first and third bytes change places: 10, 20,
            // 30, 40 becomes 30, 20, 10, 40.
            std::vector<uint8_t> ymck(n * 4);
            KT_DoTransformTableBulk(t, img.pixels.data(), ymck.data(), int32_t(n));
            samples.resize(n * 4);
            for (size_t i = 0; i < n; ++i) {
                samples[4 * i + 0] = ymck[4 * i + 2];
                samples[4 * i + 1] = ymck[4 * i + 1];
                samples[4 * i + 2] = ymck[4 * i + 0];
                samples[4 * i + 3] = ymck[4 * i + 3];
            }
        }
        KT_ReleaseTransformTable(t);
    }
    if (!write_separated_tiff(out_path, img.width, img.height, inks, samples, error)) {
        std::fprintf(stderr, "colorxf: %s\n", error.c_str());
        return 1;
    }
    if (preview) {
        // Cuts the extension but leaves a dot in a directory name alone: a/out.tif gives
        // a/out_C.png, and b.d/out gives b.d/out_C.png.
        std::string stem = out_path;
        size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos && stem.find('/', dot) == std::string::npos)
            stem.resize(dot);
        const char* names6[] = {"C", "M", "Y", "K", "E5", "E6"};
        std::vector<uint8_t> plane(n);
        // One buffer serves all planes in turn. With six inks, K of pixel 2 is sample 6 * 2 + 3 =
        // 15; the value is inverted so that full ink shows as black. When a plane fails, the TIFF
        // and the planes already written stay.
        for (int c = 0; c < inks; ++c) {
            for (size_t i = 0; i < n; ++i)
                plane[i] = uint8_t(255 - samples[size_t(inks) * i + c]);
            std::string p = stem + "_" + names6[c] + ".png";
            if (!regular_output(p))
                return 1;
            if (!write_gray_png(p, img.width, img.height, plane, error)) {
                std::fprintf(stderr, "colorxf: %s\n", error.c_str());
                return 1;
            }
        }
    }
    return 0;
}

// Whether the library takes the file as an entry: added to an empty
// scratch archive first, so that a file that is empty or does not parse
// as the kind its name says is refused before the real archive changes.
bool entry_accepted(const char* file)
{
    if (!regular_input(file, kMaxInput))
        return false;
    const std::string dir = scratch_dir();
    if (dir.empty()) {
        std::fprintf(stderr, "colorxf: no temporary directory for checking %s\n", file);
        return false;
    }
    const std::string path = dir + "/check.CTD";
    KtArchive scratch;
    std::memset(&scratch, 0, sizeof scratch);
    bool ok = path.size() < sizeof scratch.path;
    if (ok) {
        std::memcpy(scratch.path, path.data(), path.size());
        // The steps depend on each other and stop at the first failure: load the header of the new
        // archive, insert the file with action 0, then confirm that exactly one entry is there.
        ok = KT_InitICCArcHeader(&scratch, 0) == 1 && KT_MoveICCEntry(&scratch, -1, 0, const_cast<char*>(file)) == 1 &&
             scratch.header.count == 1;
    }
    // Runs whether or not the check succeeded; unlinking a file that was never created does no
    // harm.
    unlink(path.c_str());
    rmdir(dir.c_str());
    if (!ok)
        std::fprintf(stderr, "colorxf: %s cannot be added: it is empty or its text does not parse\n", file);
    return ok;
}

// The kind shown comes from the entry's name alone; the data is not examined. The suffix is
// searched anywhere in the upper-cased name, in a fixed order, so a.mcn.256 is listed as a
// 256-byte table.
void list_entries(const KtArchive& a)
{
    static const char* kinds[] = {"raw", "256-byte table", "matrix", "table set", "matrix set"};
    std::printf("%d entries\n", a.header.count);
    for (int k = 0; k < a.header.count; ++k) {
        const KtArchiveEntry& e = a.header.entries[k];
        const std::string name = entry_name(e);
        std::string upper;
        for (char c : name)
            upper += char(std::toupper(static_cast<unsigned char>(c)));
        int kind = upper.find(".256") != std::string::npos ? 1 : upper.find(".SCN") != std::string::npos ? 2
                   : upper.find(".M56") != std::string::npos ? 3 : upper.find(".MCN") != std::string::npos ? 4 : 0;
        std::printf("%3d  %-47s %9d bytes at %9d  %s\n", k, name.c_str(), e.length, e.offset, kinds[kind]);
    }
    // A map row with two zeros is left out, so a row that points both columns at entry 0 does not
    // appear.
    for (int r = 0; r < 16; ++r)
        if (a.header.map[r][0] || a.header.map[r][1])
            std::printf("map %2d: %d %d\n", r, a.header.map[r][0], a.header.map[r][1]);
}

// Turns the library's result into an exit code. a is a reference to the header the call just
// worked on, so its count is the one after the change and can be compared with the number the
// caller expected. A negative expected_count skips that comparison.
int changed(int32_t result, const KtArchive& a, int32_t expected_count)
{
    if (result != 1) {
        std::fprintf(stderr, "colorxf: the archive was not changed\n");
        return 1;
    }
    if (expected_count >= 0 && a.header.count != expected_count) {
        std::fprintf(stderr, "colorxf: the archive was rewritten with %d entries instead of %d\n", a.header.count,
                     expected_count);
        return 1;
    }
    return 0;
}

int cmd_archive(int argc, char** argv)
{
    std::string path;
    int i = 0;
    if (argc >= 2 && std::string(argv[0]) == "--archive") {
        path = argv[1];
        i = 2;
    }
    if (i >= argc)
        return usage();
    const std::string cmd = argv[i++];
    static const char* const kCommands[] = {"list", "insert", "delete", "replace", "move", "export", "extract", "map"};
    bool known = false;
    for (const char* c : kCommands)
        known = known || cmd == c;
    // An unknown command has to end here, before open_archive reads or creates anything.
    if (!known)
        return usage();
    long idx = 0, v = 0;
    // Gives the k-th argument after the command, or null when there are fewer. Testing the highest
    // one needed covers the lower ones; a command with too few arguments falls through to the
    // usage text at the end.
    auto arg = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : nullptr; };
    KtArchive a;
    // Inserting into a missing archive creates it; every other command
    // needs one that exists.
    if (!open_archive(a, path, cmd == "insert" || cmd == "map" ? Need::MayCreate : Need::Existing))
        return 1;
    // Kept from before the change, because the library updates the count in a.
    const int32_t count = a.header.count;
    if (cmd == "list") {
        list_entries(a);
        return 0;
    }
    if (cmd == "insert" && arg(0)) {
        // -1 stands for no index given; entry_accepted inserts into its scratch archive with the
        // same value.
        idx = -1;
        if (arg(1) && !to_int(arg(1), idx))
            return usage();
        if (count >= KT_ARCHIVE_MAX_ENTRIES) {
            std::fprintf(stderr, "colorxf: the archive is full (%d entries)\n", KT_ARCHIVE_MAX_ENTRIES);
            return 1;
        }
        if (!entry_accepted(arg(0)))
            return 1;
        return changed(KT_MoveICCEntry(&a, int32_t(idx), 0, const_cast<char*>(arg(0))), a, count + 1);
    }
    // The third argument of KT_MoveICCEntry selects the action: 0 insert, 1 delete, 2 replace, 3
    // export as text, 4 return the raw bytes, 5 move. The meaning of the last argument changes
    // with it.
    if (cmd == "delete" && arg(0) && to_int(arg(0), idx))
        return changed(KT_MoveICCEntry(&a, int32_t(idx), 1, nullptr), a, count - 1);
    if (cmd == "replace" && arg(1) && to_int(arg(0), idx)) {
        if (idx < 0 || idx >= count) {
            std::fprintf(stderr, "colorxf: no entry %ld\n", idx);
            return 1;
        }
        if (!entry_accepted(arg(1)))
            return 1;
        return changed(KT_MoveICCEntry(&a, int32_t(idx), 2, const_cast<char*>(arg(1))), a, count);
    }
    // For a move the last argument carries the target position itself, converted to a pointer, and
    // not the address of a variable.
    if (cmd == "move" && arg(1) && to_int(arg(0), idx) && to_int(arg(1), v))
        return changed(KT_MoveICCEntry(&a, int32_t(idx), 5, reinterpret_cast<void*>(intptr_t(v))), a, count);
    if (cmd == "export" && arg(1) && to_int(arg(0), idx)) {
        if (!regular_output(arg(1)))
            return 1;
        if (KT_MoveICCEntry(&a, int32_t(idx), 3, const_cast<char*>(arg(1))) != 1) {
            std::fprintf(stderr, "colorxf: entry %ld could not be exported\n", idx);
            return 1;
        }
        return 0;
    }
    if (cmd == "extract" && arg(1) && to_int(arg(0), idx)) {
        if (!regular_output(arg(1)))
            return 1;
        void* block = nullptr;
        int32_t n = KT_MoveICCEntry(&a, int32_t(idx), 4, &block);
        // The output is opened after the entry was found, so a wrong index does not create or
        // empty the file. A null block can be passed to free.
        FILE* f = n > 0 ? std::fopen(arg(1), "wb") : nullptr;
        bool ok = f && std::fwrite(block, 1, size_t(n), f) == size_t(n);
        if (f)
            ok = (std::fclose(f) == 0) && ok;
        std::free(block);
        if (!ok) {
            std::fprintf(stderr, "colorxf: entry %ld could not be extracted\n", idx);
            return 1;
        }
        return 0;
    }
    if (cmd == "map" && arg(2) && to_int(arg(0), idx) && to_int(arg(1), v)) {
        long entry;
        // Row 0..15 and column 0..1 are the bounds of header.map, so they must hold before the
        // assignment. "map 3 1 12" sets map[3][1] to 12, and the call with 1 then writes the
        // header to the file.
        if (!to_int(arg(2), entry) || idx < 0 || idx > 15 || v < 0 || v > 1)
            return usage();
        a.header.map[idx][v] = int32_t(entry);
        if (KT_InitICCArcHeader(&a, 1) != 1) {
            std::fprintf(stderr, "colorxf: the header could not be written\n");
            return 1;
        }
        return 0;
    }
    return usage();
}

// The commands receive the arguments after the command word, so their argv[0] is already the first
// argument and not a program name.
int run(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string cmd = argv[1];
    if (cmd == "info")
        return cmd_info(argc - 2, argv + 2);
    if (cmd == "convert")
        return cmd_convert(argc - 2, argv + 2);
    if (cmd == "archive")
        return cmd_archive(argc - 2, argv + 2);
    if (cmd == "help" || cmd == "--help" || cmd == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return usage();
}
} // namespace

int main(int argc, char** argv)
{
    // The image buffers can be large, so running out of memory is reported with a fixed text that
    // needs no further allocation. Both handlers continue to the return of 1.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("colorxf: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "colorxf: %s\n", e.what());
    }
    return 1;
}
