// The colorxf command-line tool, run as a program.
#include "support.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>

using namespace cxt;

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun run(const std::string& args, const fs::path& tmp)
{
    std::string cmd = "TMPDIR=" + tmp.string() + " " + COLORXF_TOOL_PATH + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ToolRun r{-1, {}};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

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
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&img, p.c_str(), 0, rgb.data(), 0, nullptr));
}

std::vector<uint8_t> read_tiff(const fs::path& p, uint16_t& spp, uint32_t& w, uint32_t& h)
{
    TIFF* t = TIFFOpen(p.c_str(), "r");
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

struct Tool : ::testing::Test {
    fs::path dir = temp_dir("tool");
    void TearDown() override { fs::remove_all(dir); }
};

} // namespace

TEST_F(Tool, UsageAndHelp)
{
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
    for (const char* ink : {"C", "M", "Y", "K"})
        EXPECT_TRUE(fs::exists(dir / (std::string("out_") + ink + ".png")));
    // the same conversion through the exports
    Module m;
    KtTransformContext c{};
    c.input = file_source(fixtures().srgb);
    c.output = file_source(fixtures().cmyk);
    c.outputSettings.finalKind = 3;
    KtAdjustments adj{};
    adj.brightness = 60;
    adj.contrast = adj.saturation = adj.red = adj.green = adj.blue = 50;
    adj.cyan = adj.magenta = adj.yellow = adj.midtone = 50;
    adj.outputSettings.finalKind = 3;
    KtTable* t = m.api().CreateTransformTable(&c, &adj);
    ASSERT_NE(t, nullptr);
    for (uint32_t y = 0; y < h; y += 5)
        for (uint32_t x = 0; x < w; x += 3) {
            uint8_t rgb[3] = {uint8_t(x * 255 / 36), uint8_t(y * 255 / 22), uint8_t((x + y) & 255)}, o[4];
            m.api().DoTransformTable(t, rgb, o);
            const uint8_t* s = &tif[(size_t(y) * w + x) * 4];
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
    EXPECT_TRUE(fs::exists(dir / "six_E6.png"));
    EXPECT_EQ(run("convert " + fixtures().not_icc.string() + " " + (dir / "x.tif").string(), dir).status, 1);
}

TEST_F(Tool, ArchiveCommands)
{
    const std::string arc = "--archive " + (dir / "a.CTD").string() + " ";
    std::string lut;
    for (int i = 0; i < 256; ++i)
        lut += std::to_string(255 - i) + "\n";
    write_file(dir / "inv.256", lut);
    ASSERT_EQ(run("archive " + arc + "insert " + fixtures().srgb.string(), dir).status, 0);
    ASSERT_EQ(run("archive " + arc + "insert " + (dir / "inv.256").string(), dir).status, 0);
    ASSERT_EQ(run("archive " + arc + "insert " + fixtures().cmyk.string() + " 0", dir).status, 0);
    ToolRun l = run("archive " + arc + "list", dir);
    EXPECT_NE(l.out.find("3 entries"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("  0  default_cmyk.icc"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("256-byte table"), std::string::npos);
    ASSERT_EQ(run("archive " + arc + "move 0 9", dir).status, 0);
    ASSERT_EQ(run("archive " + arc + "export 1 " + (dir / "back.256").string(), dir).status, 0);
    EXPECT_EQ(read_file(dir / "back.256"), lut);
    ASSERT_EQ(run("archive " + arc + "extract 0 " + (dir / "x.icc").string(), dir).status, 0);
    EXPECT_EQ(read_file(dir / "x.icc"), read_file(fixtures().srgb));
    ToolRun i = run("info " + arc + "--index 0", dir);
    EXPECT_EQ(i.status, 0) << i.out;
    EXPECT_NE(i.out.find("RGB"), std::string::npos);
    ASSERT_EQ(run("archive " + arc + "map 2 1 1", dir).status, 0);
    EXPECT_NE(run("archive " + arc + "list", dir).out.find("map  2: 0 1"), std::string::npos);
    ASSERT_EQ(run("archive " + arc + "delete 1", dir).status, 0);
    EXPECT_NE(run("archive " + arc + "list", dir).out.find("2 entries"), std::string::npos);
    EXPECT_EQ(run("archive " + arc + "delete 7", dir).status, 1);
    EXPECT_EQ(run("archive " + arc + "bogus", dir).status, 2);
}
