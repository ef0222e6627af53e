// The colorxf command-line tool, run as a program.
#include "support.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>

using namespace cxt;

namespace {

// Runs the command-line tool as a separate process and checks its exit code, its printed text and
// the files it leaves behind. run() builds a shell command and returns status and output together;
// other helpers write PNG and TIFF inputs and read back the separated TIFF results. Tests work in
// a temporary directory owned by the fixture, and conversions are also compared with the library
// called directly. Through all of them runs one convention: 0 for success, 1 for a failed
// operation, 2 for wrong usage.
struct ToolRun {
    int status;
    std::string out;
};

// Hostile files must not make the tool hang or run out of address space:
// it runs under a time limit and, unless AddressSanitizer (which reserves
// far more address space) is built in, a 1 GB memory limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kLimits = "";
#else
// ulimit -v counts in units of 1024 bytes. The limit is set in the shell that popen starts, so it
// covers the tool but not the test program.
constexpr const char* kLimits = "ulimit -v 1048576; ";
#endif

// Runs the tool through the shell and collects what it prints. args is pasted in unquoted, so
// spaces separate arguments and paths must contain neither spaces nor characters special to the
// shell. popen passes on standard output alone; 2>&1 adds the error messages to it.
ToolRun run(const std::string& args, const fs::path& tmp)
{
    std::string cmd = std::string(kLimits) + "TMPDIR=" + tmp.string() + " timeout 60 " + COLORXF_TOOL_PATH + " " +
                      args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ToolRun r{-1, {}};
    char buf[4096];
    size_t n;
    // Reading goes on to the end of the output before pclose(), so a tool that prints a lot
    // neither blocks on a full pipe nor loses its reader.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    // A shell that did not exit normally gives -1. When the time limit strikes, timeout itself
    // exits with 124, so a hang cannot be taken for the 1 or 2 of an ordinary error.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Writes a test image with red rising from left to right, green from top to bottom and a diagonal
// pattern in blue. w and h must be at least 2, because the ramps divide by w - 1 and h - 1.
// ConvertThroughTableMatchesTheLibrary repeats these formulas, so the two must change together.
void write_png(const fs::path& p, int w, int h)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &rgb[(size_t(y) * w + x) * 3];
            q[0] = uint8_t(x * 255 / (w - 1));
            q[1] = uint8_t(y * 255 / (h - 1));
            q[2] = uint8_t((x + y) & 255);
        }
    // libpng's simplified API expects the structure zeroed, with the version set, before it is
    // used.
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are packed without padding, as rgb is laid out
    // above.
    ASSERT_TRUE(png_image_write_to_file(&img, p.c_str(), 0, rgb.data(), 0, nullptr));
}

// An RGBA PNG: per pixel R, G, B, A.
void write_rgba_png(const fs::path& p, int w, int h, const std::vector<uint8_t>& rgba)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGBA;
    // The buffer length is not passed on, so rgba must hold at least w * h * 4 bytes.
    ASSERT_TRUE(png_image_write_to_file(&img, p.c_str(), 0, rgba.data(), 0, nullptr));
}

// A TIFF whose header claims w x h RGB pixels; only the first row is written.
void write_claiming_tiff(const fs::path& p, uint32_t w, uint32_t h)
{
    TIFF* t = TIFFOpen(p.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The whole image becomes one strip, so a reader that trusts the header expects w * h * 3
    // bytes from it: 805306368 for 16384 x 16384, while the file itself stays small.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uint8_t> row(size_t(w) * 3);
    TIFFWriteScanline(t, row.data(), 0, 0);
    TIFFClose(t);
}

// Returns the samples of a separated TIFF, interleaved by pixel, and sets spp, w and h. The size
// computation assumes one byte per sample. If the file does not open, the result is empty and the
// three outputs keep the caller's values, which is why callers start them at 0.
std::vector<uint8_t> read_tiff(const fs::path& p, uint16_t& spp, uint32_t& w, uint32_t& h)
{
    TIFF* t = TIFFOpen(p.c_str(), "r");
    // EXPECT followed by a return is used because ASSERT needs a function that returns void.
    EXPECT_NE(t, nullptr);
    if (!t)
        return {};
    uint16_t photometric = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(photometric, PHOTOMETRIC_SEPARATED);
    std::vector<uint8_t> v(size_t(w) * h * spp);
    for (uint32_t y = 0; y < h; ++y)
        TIFFReadScanline(t, &v[size_t(y) * w * spp], y, 0);
    TIFFClose(t);
    return v;
}

// GoogleTest creates a new fixture object for each test, so each one gets its own call of
// temp_dir(). TearDown() also runs after a failed ASSERT, so the files go away then too. The same
// directory is handed to the tool as TMPDIR.
struct Tool : ::testing::Test {
    fs::path dir = temp_dir("tool");
    void TearDown() override { fs::remove_all(dir); }
};

} // namespace

TEST_F(Tool, UsageAndHelp)
{
    // A missing or unknown command is a usage error with code 2, while asking for help is a
    // success.
    EXPECT_EQ(run("", dir).status, 2);
    EXPECT_EQ(run("frobnicate", dir).status, 2);
    ToolRun h = run("help", dir);
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("colorxf archive"), std::string::npos);
}

TEST_F(Tool, Info)
{
    ToolRun r = run("info " + fixtures().srgb.string(), dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("colour space:     RGB (1)"), std::string::npos) << r.out;
    r = run("info " + fixtures().ps_cmyk.string(), dir);
    EXPECT_NE(r.out.find("relative no"), std::string::npos) << r.out;
    EXPECT_EQ(run("info " + fixtures().not_icc.string(), dir).status, 1);
}

TEST_F(Tool, ConvertThroughTableMatchesTheLibrary)
{
    // Width and height differ, so swapped dimensions or a wrong row length would show up in the
    // checks below.
    write_png(dir / "in.png", 37, 23);
    ToolRun r = run("convert " + (dir / "in.png").string() + " " + (dir / "out.tif").string() + " --input " +
                    fixtures().srgb.string() + " --output " + fixtures().cmyk.string() + " --brightness 60",
                dir);
    ASSERT_EQ(r.status, 0) << r.out;
    uint16_t spp = 0;
    uint32_t w = 0, h = 0;
    auto tif = read_tiff(dir / "out.tif", spp, w, h);
    ASSERT_EQ(spp, 4);
    ASSERT_EQ(w, 37u);
    ASSERT_EQ(h, 23u);
    // Without --no-preview the tool also writes one image per ink, named after the output file
    // with the ink's letter appended.
    for (const char* ink : {"C", "M", "Y", "K"})
        EXPECT_TRUE(fs::exists(dir / (std::string("out_") + ink + ".png")));
    // the same conversion through the exports
    Module m;
    KtTransformContext c{};
    c.input = file_source(fixtures().srgb);
    c.output = file_source(fixtures().cmyk);
    c.outputSettings.finalKind = 3;
    // This must mirror the command line: brightness 60 from the option and, for what was not
    // given, the tool's defaults of 50 and final kind 3. If those defaults change, this block has
    // to follow.
    KtAdjustments adj{};
    adj.brightness = 60;
    adj.contrast = adj.saturation = adj.red = adj.green = adj.blue = 50;
    adj.cyan = adj.magenta = adj.yellow = adj.midtone = 50;
    adj.outputSettings.finalKind = 3;
    KtTable* t = m.api().CreateTransformTable(&c, &adj);
    ASSERT_NE(t, nullptr);
    // The steps sample 5 rows and 13 columns, 65 pixels in all.
    for (uint32_t y = 0; y < h; y += 5)
        for (uint32_t x = 0; x < w; x += 3) {
            // Rebuilds the colour write_png() stored at this place; 36 and 22 are the width and
            // height less one.
            uint8_t rgb[3] = {uint8_t(x * 255 / 36), uint8_t(y * 255 / 22), uint8_t((x + y) & 255)}, o[4];
            m.api().DoTransformTable(t, rgb, o);
            const uint8_t* s = &tif[(size_t(y) * w + x) * 4];
            // The TIFF keeps the inks in the order DoTransformTable writes them, so the four bytes
            // can be compared directly.
            ASSERT_EQ(0, std::memcmp(s, o, 4)) << x << "," << y;
        }
    m.api().ReleaseTransformTable(t);
}

TEST_F(Tool, ConvertThroughBulkModeAndSixInks)
{
    write_png(dir / "in.png", 16, 16);
    ToolRun r = run("convert " + (dir / "in.png").string() + " " + (dir / "bulk.tif").string() + " --input " +
                    fixtures().srgb.string() + " --output " + fixtures().cmyk.string() + " --bulk 3 --no-preview",
                dir);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(dir / "bulk_C.png"));
    uint16_t spp = 0;
    uint32_t w = 0, h = 0;
    read_tiff(dir / "bulk.tif", spp, w, h);
    EXPECT_EQ(spp, 4);
    r = run("convert " + (dir / "in.png").string() + " " + (dir / "six.tif").string() + " --input " +
                fixtures().srgb.string() + " --output " + fixtures().six.string() + " --final 6",
            dir);
    ASSERT_EQ(r.status, 0) << r.out;
    read_tiff(dir / "six.tif", spp, w, h);
    EXPECT_EQ(spp, 6);
    // The sixth ink has a preview of its own, so the previews go beyond C, M, Y and K.
    EXPECT_TRUE(fs::exists(dir / "six_E6.png"));
    EXPECT_EQ(run("convert " + fixtures().not_icc.string() + " " + (dir / "x.tif").string(), dir).status, 1);
}

TEST_F(Tool, ArchiveCommands)
{
    const std::string arc = "--archive " + (dir / "a.CTD").string() + " ";
    std::string lut;
    // One number per line with a newline at the end is the form export writes, so the exported
    // file can be compared with this string as it stands.
    for (int i = 0; i < 256; ++i)
        lut += std::to_string(255 - i) + "\n";
    write_file(dir / "inv.256", lut);
    ASSERT_EQ(run("archive " + arc + "insert " + fixtures().srgb.string(), dir).status, 0);
    ASSERT_EQ(run("archive " + arc + "insert " + (dir / "inv.256").string(), dir).status, 0);
    // The trailing 0 is the position. The order is now CMYK profile, sRGB profile, table.
    ASSERT_EQ(run("archive " + arc + "insert " + fixtures().cmyk.string() + " 0", dir).status, 0);
    ToolRun l = run("archive " + arc + "list", dir);
    EXPECT_NE(l.out.find("3 entries"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("  0  default_cmyk.icc"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("256-byte table"), std::string::npos);
    // Position 9 is past the end, and the entry goes to the last place: sRGB profile, table, CMYK
    // profile. The indices used below rely on this order.
    ASSERT_EQ(run("archive " + arc + "move 0 9", dir).status, 0);
    ASSERT_EQ(run("archive " + arc + "export 1 " + (dir / "back.256").string(), dir).status, 0);
    EXPECT_EQ(read_file(dir / "back.256"), lut);
    // extract copies the stored bytes unchanged, whereas export above turned the table back into
    // text.
    ASSERT_EQ(run("archive " + arc + "extract 0 " + (dir / "x.icc").string(), dir).status, 0);
    EXPECT_EQ(read_file(dir / "x.icc"), read_file(fixtures().srgb));
    ToolRun i = run("info " + arc + "--index 0", dir);
    EXPECT_EQ(i.status, 0) << i.out;
    EXPECT_NE(i.out.find("RGB"), std::string::npos);
    ASSERT_EQ(run("archive " + arc + "map 2 1 1", dir).status, 0);
    EXPECT_NE(run("archive " + arc + "list", dir).out.find("map  2: 0 1"), std::string::npos);
    ASSERT_EQ(run("archive " + arc + "delete 1", dir).status, 0);
    EXPECT_NE(run("archive " + arc + "list", dir).out.find("2 entries"), std::string::npos);
    // Two entries are left, so index 7 fails as an operation with code 1; the unknown subcommand
    // below is a usage error with code 2.
    EXPECT_EQ(run("archive " + arc + "delete 7", dir).status, 1);
    EXPECT_EQ(run("archive " + arc + "bogus", dir).status, 2);
}

// Transparent pixels are laid over paper white: a transparent black pixel
// takes the ink of white, a half-transparent one lies between.
TEST_F(Tool, TransparentPixelsPrintAsPaper)
{
    const std::vector<uint8_t> rgba = {
        0,   0,   0,   0,     // transparent black
        255, 255, 255, 255,   // white
        0,   0,   0,   255,   // black
        0,   0,   0,   128,   // half-transparent black
    };
    write_rgba_png(dir / "logo.png", 4, 1, rgba);
    ToolRun r = run("convert " + (dir / "logo.png").string() + " " + (dir / "logo.tif").string() + " --input " +
                        fixtures().srgb.string() + " --output " + fixtures().cmyk.string() + " --no-preview",
                    dir);
    ASSERT_EQ(r.status, 0) << r.out;
    uint16_t spp = 0;
    uint32_t w = 0, h = 0;
    auto tif = read_tiff(dir / "logo.tif", spp, w, h);
    // Four pixels with four inks make 16 bytes; this is asserted first because the lines below
    // index into them.
    ASSERT_EQ(tif.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(tif.begin(), tif.begin() + 4), std::vector<uint8_t>(tif.begin() + 4, tif.begin() + 8));
    // Adds up the four ink bytes of one pixel, at most 1020, as a measure of how dark it prints.
    auto ink = [&](int px) { return tif[4 * px] + tif[4 * px + 1] + tif[4 * px + 2] + tif[4 * px + 3]; };
    EXPECT_GT(ink(2), ink(1) + 200);   // opaque black
    EXPECT_GT(ink(3), ink(1));
    EXPECT_LT(ink(3), ink(2));
    EXPECT_NE(run("help", dir).out.find("paper white"), std::string::npos);
}

// Failed changes say so and exit 1; read-only commands never create files;
// a damaged header is reported, an unterminated entry name is cut.
TEST_F(Tool, ArchiveCommandsReportWhatFailed)
{
    const fs::path arc = dir / "a.CTD";
    const std::string on = "archive --archive " + arc.string() + " ";
    ToolRun r = run(on + "list", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no such archive"), std::string::npos) << r.out;
    EXPECT_EQ(run("info --archive " + arc.string() + " --index 0", dir).status, 1);
    // Neither list nor info may create the archive they failed to find.
    EXPECT_FALSE(fs::exists(arc));

    ASSERT_EQ(run(on + "insert " + fixtures().srgb.string(), dir).status, 0);
    const std::string before = read_file(arc);
    // Rejected as a table twice over: 300 does not fit a byte, and exactly 256 numbers are
    // required.
    write_file(dir / "bad.256", "1 2 300\n");
    // The archive holds a single entry at index 0. The changes fail through an absent source, an
    // invalid table or an index that does not exist.
    for (const std::string& change : {"replace 0 " + (dir / "absent.icc").string(), "replace 0 " + (dir / "bad.256").string(),
                                      "insert " + (dir / "absent.icc").string(), "insert " + (dir / "bad.256").string(),
                                      "replace 3 " + fixtures().cmyk.string(), std::string("delete 5"), std::string("move 4 0")}) {
        r = run(on + change, dir);
        EXPECT_EQ(r.status, 1) << change << "\n" << r.out;
        // rfind with start position 0 can match at the beginning alone, so this checks that the
        // output starts with the tool's own prefix.
        EXPECT_EQ(r.out.rfind("colorxf: ", 0), 0u) << change << "\n" << r.out;
        // A failed change must leave the archive byte for byte as it was, so the next one starts
        // from the same state.
        EXPECT_EQ(read_file(arc), before) << change;
    }

    // an entry name of 48 bytes without a terminating NUL
    std::string f = read_file(arc);
    // The name field of the first entry starts at byte 132 and is 48 bytes long. Filling it
    // completely removes the terminator, so the reader has to stop at the field's end.
    std::memset(f.data() + 132, 'N', 48);
    write_file(arc, f);
    r = run("info --archive " + arc.string() + " --index 0", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    // The closing quote and newline after 48 letters show that nothing from beyond the field was
    // printed.
    EXPECT_NE(r.out.find("\"" + std::string(48, 'N') + "\"\n"), std::string::npos) << r.out;

    // a header that claims 1,570,186,556 entries
    const int32_t count = 1570186556;
    // The entry count is the first 4 bytes of the file.
    std::memcpy(f.data(), &count, 4);
    write_file(arc, f);
    r = run(on + "list", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("damaged"), std::string::npos) << r.out;
    // The damage has to be noticed before the summary line of a listing is printed.
    EXPECT_EQ(r.out.find("entries\n"), std::string::npos) << r.out;
}

// Every command given an empty file, a FIFO, /dev/zero, a damaged archive
// or an image that claims gigapixels ends with an error message and exit
// code 1: no crash, no hang.
TEST_F(Tool, HostileFilesGiveClearErrors)
{
    const fs::path empty = dir / "empty", fifo = dir / "fifo", damaged = dir / "damaged.CTD",
                   huge = dir / "huge.tif", good = dir / "good.CTD";
    write_file(empty, "");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait until the
    // time limit ends the run.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string junk(5000, '\xA5');
    write_file(damaged, junk);
    write_claiming_tiff(huge, 16384, 16384);
    write_png(dir / "in.png", 8, 8);
    // This archive has one valid entry at index 0, so in the commands that use it the substituted
    // file is what has to cause the error.
    ASSERT_EQ(run("archive --archive " + good.string() + " insert " + fixtures().srgb.string(), dir).status, 0);
    const std::string profiles = " --input " + fixtures().srgb.string() + " --output " + fixtures().cmyk.string();
    const std::string in = (dir / "in.png").string(), out = (dir / "out.tif").string();
    const std::string on_good = "archive --archive " + good.string() + " ";

    struct Case {
        std::string command;   // "@" stands for the hostile file
        std::vector<fs::path> files;
    };
    // The file takes the place of input image, profile, ink table, archive and output in turn. For
    // outputs this means that a FIFO or a device must be refused as a target as well.
    const std::vector<Case> cases = {
        {"info @", {empty, fifo, "/dev/zero", damaged}},
        {"info --archive @ --index 0", {fifo, "/dev/zero", damaged}},
        {"convert @ " + out + profiles, {empty, fifo, "/dev/zero", damaged, huge}},
        {"convert " + in + " " + out + " --input @ --output " + fixtures().cmyk.string(), {empty, fifo, "/dev/zero"}},
        {"convert " + in + " " + out + profiles + " --bulk 3 --ink-lut C @", {empty, fifo, "/dev/zero"}},
        {"convert " + in + " @" + profiles, {fifo, "/dev/zero"}},
        {"archive --archive @ list", {fifo, "/dev/zero", damaged}},
        {"archive --archive @ insert " + fixtures().srgb.string(), {fifo, "/dev/zero", damaged}},
        {"archive --archive @ delete 0", {empty, fifo, "/dev/zero", damaged}},
        {"archive --archive @ move 0 1", {empty, fifo, "/dev/zero", damaged}},
        {"archive --archive @ export 0 " + (dir / "x").string(), {empty, fifo, "/dev/zero", damaged}},
        {"archive --archive @ extract 0 " + (dir / "x").string(), {empty, fifo, "/dev/zero", damaged}},
        {"archive --archive @ map 1 0 0", {fifo, "/dev/zero", damaged}},
        {on_good + "insert @", {empty, fifo, "/dev/zero"}},
        {on_good + "replace 0 @", {empty, fifo, "/dev/zero"}},
        {on_good + "export 0 @", {fifo, "/dev/zero"}},
        {on_good + "extract 0 @", {fifo, "/dev/zero"}},
    };
    const std::string good_before = read_file(good);
    for (const Case& c : cases)
        for (const fs::path& file : c.files) {
            std::string command = c.command;
            // Replaces the first @ alone, so a command holds one placeholder and no path ahead of
            // it may contain that character.
            command.replace(command.find('@'), 1, file.string());
            ToolRun r = run(command, dir);
            // Exactly 1 is required: a time-out gives 124, and a crash reported by the shell gives
            // 128 plus the signal number.
            EXPECT_EQ(r.status, 1) << command << "\n" << r.out;
            EXPECT_EQ(r.out.rfind("colorxf: ", 0), 0u) << command << "\n" << r.out;
        }
    // Failed inserts, replacements and exports must not have altered the good archive.
    EXPECT_EQ(read_file(good), good_before);
    // The failed delete and move commands must not have written a header into the empty file.
    EXPECT_EQ(fs::file_size(empty), 0u);
}
