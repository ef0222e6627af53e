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

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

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

void print_info(const KtProfileInfo& i, int32_t size_override)
{
    static const char* intents[] = {"other", "saturation", "perceptual", "relative colorimetric", "absolute colorimetric"};
    int hi = i.headerIntent >= 0 && i.headerIntent <= 4 ? i.headerIntent : 0;
    std::printf("colour space:     %s (%d)\n", space_name(i.colorSpace), i.colorSpace);
    std::printf("header intent:    %s (%d)\n", intents[hi], i.headerIntent);
    std::printf("as output:        saturation %s, perceptual %s, relative %s, absolute %s\n",
                i.saturationSupported ? "yes" : "no", i.perceptualSupported ? "yes" : "no",
                i.relativeSupported ? "yes" : "no", i.absoluteSupported ? "yes" : "no");
    std::printf("size:             %d\n", size_override >= 0 ? size_override : i.size);
    std::printf("description:\n    %s\n", printable(i.description).c_str());
}

bool open_archive(KtArchive& a, const std::string& path)
{
    std::memset(&a, 0, sizeof a);
    if (path.size() >= sizeof a.path) {
        std::fprintf(stderr, "colorxf: archive path longer than 127 characters\n");
        return false;
    }
    std::memcpy(a.path, path.data(), path.size());
    if (KT_InitICCArcHeader(&a, 0) == 0) {
        std::fprintf(stderr, "colorxf: cannot open the archive\n");
        return false;
    }
    return true;
}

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
    if (a0 == "--entry" && argc == 2 && to_int(argv[1], v1)) {
        src.kind = KT_SOURCE_ENTRY;
        src.u.entry.id = int32_t(v1);
    } else if (a0 == "--map" && argc == 3 && to_int(argv[1], v1) && to_int(argv[2], v2)) {
        src.kind = KT_SOURCE_MAPPED;
        src.u.entry.id = int32_t(v1);
        src.u.entry.subIndex = int32_t(v2);
    } else if (a0 == "--archive" && argc == 4 && std::string(argv[2]) == "--index" && to_int(argv[3], v1)) {
        KtArchive a;
        if (!open_archive(a, argv[1]))
            return 1;
        void* block = nullptr;
        int32_t n = KT_MoveICCEntry(&a, int32_t(v1), 4, &block);
        if (n <= 0) {
            std::fprintf(stderr, "colorxf: no entry %ld\n", v1);
            return 1;
        }
        char tmp[] = "/tmp/colorxf-entry-XXXXXX";
        int fd = mkstemp(tmp);
        bool ok = fd >= 0 && write(fd, block, size_t(n)) == n;
        if (fd >= 0)
            close(fd);
        std::free(block);
        if (ok) {
            src = KtProfileSource{};
            std::snprintf(src.u.path, sizeof src.u.path, "%s", tmp);
            ok = KT_GetProfileInfo(&src, &info) == 1;
        }
        unlink(tmp);
        if (!ok) {
            std::fprintf(stderr, "colorxf: entry %ld is not a profile\n", v1);
            return 1;
        }
        std::printf("entry:            %ld \"%s\"\n", v1, a.header.entries[v1].name);
        print_info(info, n);
        return 0;
    } else if (argc == 1 && a0[0] != '-') {
        if (a0.size() >= sizeof src.u.path) {
            std::fprintf(stderr, "colorxf: path longer than 127 characters\n");
            return 1;
        }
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

bool read_lut(const char* path, uint8_t out[256])
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    size_t n = std::fread(out, 1, 256, f);
    std::fclose(f);
    return n == 256;
}

int cmd_convert(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string in_path = argv[0], out_path = argv[1];
    KtTransformContext ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.input.kind = KT_SOURCE_NONE;
    ctx.output.kind = KT_SOURCE_NONE;
    KtAdjustments adj;
    std::memset(&adj, 0, sizeof adj);
    adj.brightness = adj.contrast = adj.saturation = adj.red = adj.green = adj.blue = 50;
    adj.cyan = adj.magenta = adj.yellow = adj.midtone = 50;
    bool use_adj = false, preview = true, no_cache = false;
    int final_kind = 3, bulk = 0;
    long tag = 0;
    std::map<std::string, int32_t*> adj_fields = {
        {"--brightness", &adj.brightness}, {"--contrast", &adj.contrast}, {"--saturation", &adj.saturation},
        {"--red", &adj.red},               {"--green", &adj.green},       {"--blue", &adj.blue},
        {"--cyan", &adj.cyan},             {"--magenta", &adj.magenta},   {"--yellow", &adj.yellow},
        {"--midtone", &adj.midtone}};
    uint8_t ink_luts[4][256], gray_lut[256];
    bool have_ink[4] = {}, have_gray = false;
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
            preview = false;
        } else if (o == "--bulk" && need(1) && to_int(argv[i + 1], v) && v >= 1 && v <= 4) {
            bulk = int(v);
            ++i;
        } else if (o == "--tag" && need(1) && to_int(argv[i + 1], tag) && tag >= 0 && tag <= 255) {
            ++i;
        } else if (o == "--ink-lut" && need(2)) {
            const char* inks = "CMYK";
            const char* p = std::strchr(inks, argv[i + 1][0]);
            if (!p || !*p || !read_lut(argv[i + 2], ink_luts[p - inks]))
                return usage();
            have_ink[p - inks] = true;
            i += 2;
        } else if (o == "--gray-lut" && need(1)) {
            if (!read_lut(argv[++i], gray_lut))
                return usage();
            have_gray = true;
        } else {
            std::fprintf(stderr, "colorxf: unknown or incomplete option %s\n", o.c_str());
            return usage();
        }
    }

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
        for (int k = 0; k < 4; ++k)
            s.channelLuts[k] = have_ink[k] ? ink_luts[k] : nullptr;
        s.grayLutSource = have_gray ? gray_lut : nullptr;
        if (KTBB2_CreateTransformTables(&s) != 1 || !s.table0) {
            std::fprintf(stderr, "colorxf: the bulk set-up could not build its tables\n");
            KTBB2_ReleaseTransformTables(&s);
            return 1;
        }
        std::vector<uint32_t> px = img.pixels;
        for (auto& p : px)
            p |= uint32_t(tag) << 24;
        KTBB2_ConvertBulk(&s, px.data(), int32_t(n));
        KTBB2_ReleaseTransformTables(&s);
        samples.resize(n * 4);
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
        if (t->channels == 6) {
            inks = 6;
            samples.resize(n * 6);
            for (size_t i = 0; i < n; ++i) {
                uint8_t rgb[3] = {uint8_t(img.pixels[i] >> 16), uint8_t(img.pixels[i] >> 8), uint8_t(img.pixels[i])};
                KT_DoTransformTable(t, rgb, &samples[6 * i]);
            }
        } else {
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
        std::string stem = out_path;
        size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos && stem.find('/', dot) == std::string::npos)
            stem.resize(dot);
        const char* names6[] = {"C", "M", "Y", "K", "E5", "E6"};
        std::vector<uint8_t> plane(n);
        for (int c = 0; c < inks; ++c) {
            for (size_t i = 0; i < n; ++i)
                plane[i] = uint8_t(255 - samples[size_t(inks) * i + c]);
            std::string p = stem + "_" + names6[c] + ".png";
            if (!write_gray_png(p, img.width, img.height, plane, error)) {
                std::fprintf(stderr, "colorxf: %s\n", error.c_str());
                return 1;
            }
        }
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
    KtArchive a;
    if (!open_archive(a, path))
        return 1;
    long idx = 0, v = 0;
    auto arg = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : nullptr; };
    auto rewrite_done = [&](int32_t r) {
        if (r != 1) {
            std::fprintf(stderr, "colorxf: the archive was not rewritten\n");
            return 1;
        }
        return 0;
    };
    if (cmd == "list") {
        static const char* kinds[] = {"raw", "256-byte table", "matrix", "table set", "matrix set"};
        std::printf("%d entries\n", a.header.count);
        for (int k = 0; k < a.header.count && k < 48; ++k) {
            const KtArchiveEntry& e = a.header.entries[k];
            char name[49] = {};
            std::memcpy(name, e.name, 48);
            std::string upper;
            for (char* p = name; *p; ++p)
                upper += char(std::toupper(static_cast<unsigned char>(*p)));
            int kind = upper.find(".256") != std::string::npos ? 1 : upper.find(".SCN") != std::string::npos ? 2
                       : upper.find(".M56") != std::string::npos ? 3 : upper.find(".MCN") != std::string::npos ? 4 : 0;
            std::printf("%3d  %-47s %9d bytes at %9d  %s\n", k, name, e.length, e.offset, kinds[kind]);
        }
        for (int r = 0; r < 16; ++r)
            if (a.header.map[r][0] || a.header.map[r][1])
                std::printf("map %2d: %d %d\n", r, a.header.map[r][0], a.header.map[r][1]);
        return 0;
    }
    if (cmd == "insert" && arg(0)) {
        idx = -1;
        if (arg(1) && !to_int(arg(1), idx))
            return usage();
        return rewrite_done(KT_MoveICCEntry(&a, int32_t(idx), 0, const_cast<char*>(arg(0))));
    }
    if (cmd == "delete" && arg(0) && to_int(arg(0), idx))
        return rewrite_done(KT_MoveICCEntry(&a, int32_t(idx), 1, nullptr));
    if (cmd == "replace" && arg(1) && to_int(arg(0), idx))
        return rewrite_done(KT_MoveICCEntry(&a, int32_t(idx), 2, const_cast<char*>(arg(1))));
    if (cmd == "move" && arg(1) && to_int(arg(0), idx) && to_int(arg(1), v))
        return rewrite_done(KT_MoveICCEntry(&a, int32_t(idx), 5, reinterpret_cast<void*>(intptr_t(v))));
    if (cmd == "export" && arg(1) && to_int(arg(0), idx)) {
        if (KT_MoveICCEntry(&a, int32_t(idx), 3, const_cast<char*>(arg(1))) != 1) {
            std::fprintf(stderr, "colorxf: entry %ld could not be exported\n", idx);
            return 1;
        }
        return 0;
    }
    if (cmd == "extract" && arg(1) && to_int(arg(0), idx)) {
        void* block = nullptr;
        int32_t n = KT_MoveICCEntry(&a, int32_t(idx), 4, &block);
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

} // namespace

int main(int argc, char** argv)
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
