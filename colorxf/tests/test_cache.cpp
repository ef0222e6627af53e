// The table cache files, byte by byte, and their safe handling.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace cxt;

namespace {

// Drives table creation through a loaded module, then reads, alters or replaces the cache files it
// leaves behind. A file is a 968-byte header followed by the raw table; the header holds two
// stamps, the channel count, the context record at offset 12 and the adjustments at 868. Several
// tests plant a marker byte in a stored table, so the next create shows whether it read the file
// (marker back) or built afresh (marker gone). The cache switch and TMPDIR stay set from one call
// to the next, so the order of calls matters.
uint32_t stamp_of(const fs::path& p)
{
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return 0;
    // Shifts the Unix time to an epoch of 1601 and counts in 100 ns units: an mtime of 1 s gives
    // 116444736010000000. The return keeps the low 32 bits, which wrap about every 429 seconds, so
    // stamps can be compared for equality but not for age.
    uint64_t ft = (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
    return uint32_t(ft);
}

KtAdjustments adjustments()
{
    // Value-initialised, so the fields not set below are zero and the 100 bytes can be compared
    // raw with the record in the file.
    KtAdjustments a{};
    a.brightness = 55;
    a.contrast = a.saturation = a.red = a.green = a.blue = 50;
    a.cyan = a.magenta = a.yellow = a.midtone = 50;
    a.outputSettings.finalKind = 3;
    return a;
}

std::string table_bytes(const KtTable* t)
{
    // The length comes from the table's own channel count, so t must point to a live table.
    return std::string(reinterpret_cast<const char*>(t), KT_TABLE_BYTES(t->channels));
}

// GoogleTest makes a new fixture, and with it a new Module, for each test. Members initialise in
// declaration order, so m has to stand before a.
struct Cache : ::testing::Test {
    Module m;
    const Api& a = m.api();
    fs::path file(int slot) const
    {
        // Slot 0 has no number in its name: 0 gives libcolorxf.CCC, 2 gives libcolorxf2.CCC.
        return m.cache_dir() / (slot ? "libcolorxf" + std::to_string(slot) + ".CCC" : std::string("libcolorxf.CCC"));
    }
    int32_t word(const std::string& s, size_t at) const
    {
        // Reads in the machine's byte order and without a bounds check; at + 4 must lie within s.
        int32_t v;
        std::memcpy(&v, s.data() + at, 4);
        return v;
    }
};

} // namespace

TEST_F(Cache, StoreWithoutContextByteByByte)
{
    KtAdjustments adj = adjustments();
    KtTable* t = a.CreateTransformTable(nullptr, &adj);
    ASSERT_NE(t, nullptr);
    std::string f = read_file(file(0));
    ASSERT_EQ(f.size(), 968 + KT_TABLE_BYTES(4));
    EXPECT_EQ(uint32_t(word(f, 0)), stamp_of(m.lib()));
    EXPECT_EQ(uint32_t(word(f, 4)), stamp_of(m.archive()));
    EXPECT_EQ(word(f, 8), 4);
    // With no context the 856-byte record is still present: -1 in its first word, then 852 zero
    // bytes, which keeps the adjustments at 12 + 856 = 868.
    EXPECT_EQ(word(f, 12), -1);
    EXPECT_EQ(f.substr(16, 852), std::string(852, '\0'));
    EXPECT_EQ(f.substr(868, 100), std::string(reinterpret_cast<const char*>(&adj), 100));
    EXPECT_EQ(f.substr(968), table_bytes(t));
    // nothing else in the directory (no temporary file left)
    int n = 0;
    for (auto& e : fs::directory_iterator(m.cache_dir()))
        n += e.is_regular_file();
    EXPECT_EQ(n, 1);
    a.ReleaseTransformTable(t);
}

TEST_F(Cache, HitComesFromTheFile)
{
    KtTable* t = a.CreateTransformTable(nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    std::string f = read_file(file(0));
    // Null adjustments are marked the same way as a null context, by -1 in the first word of their
    // record.
    EXPECT_EQ(word(f, 868), -1);
    // mark a value in the stored table: a hit returns it
    f[968 + 4] = 0x55;
    write_file(file(0), f);
    KtTable* h = a.CreateTransformTable(nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h)[4], 0x55);
    a.ReleaseTransformTable(h);
    // different adjustments: a miss, rebuilt and overwritten
    KtAdjustments adj = adjustments();
    KtTable* x = a.CreateTransformTable(nullptr, &adj);
    EXPECT_EQ(read_file(file(0)).substr(968), table_bytes(x));
    // the no-cache flag skips the lookup (the store still happens)
    f = read_file(file(0));
    f[968 + 4] = 0x66;
    write_file(file(0), f);
    adj.flags |= KT_ADJ_NO_CACHE;
    KtTable* y = a.CreateTransformTable(nullptr, &adj);
    // The stored table matches these adjustments apart from the flag, so without the flag the
    // marker would come back.
    EXPECT_NE(reinterpret_cast<const uint8_t*>(y)[4], 0x66);
    adj.flags &= ~KT_ADJ_NO_CACHE;
    a.ReleaseTransformTable(t);
    a.ReleaseTransformTable(x);
    a.ReleaseTransformTable(y);
}

TEST_F(Cache, ContextSlotsNamesAndRestoredDescriptions)
{
    KtTransformContext c{};
    c.input = file_source(fixtures().srgb);
    c.output = file_source(fixtures().cmyk);
    c.outputSettings.finalKind = 3;
    c.slot = 2;
    KtTable* t = a.CreateTransformTable(&c, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(fs::exists(file(2)));
    std::string f = read_file(file(2));
    KtTransformContext stored;
    // Offset 12 skips the two stamps and the channel count, 4 bytes each.
    std::memcpy(&stored, f.data() + 12, sizeof stored);
    EXPECT_EQ(0, std::memcmp(&stored, &c, sizeof c));   // the context after the build
    EXPECT_EQ(field(stored.transform), nullptr);
    EXPECT_EQ(stored.profileKind, 3);
    EXPECT_EQ(word(f, 868), -1);
    std::string desc = c.inputDescription;
    // a hit restores kinds and gives "(cached) " descriptions
    KtTransformContext c2{};
    // Only the request is copied. Kinds and descriptions start at zero, so what they hold after
    // the call was put there by the hit, and the match cannot depend on them.
    c2.input = c.input;
    c2.output = c.output;
    c2.outputSettings = c.outputSettings;
    c2.slot = 2;
    KtTable* h = a.CreateTransformTable(&c2, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(table_bytes(h), table_bytes(t));
    EXPECT_EQ(c2.profileKind, 3);
    EXPECT_EQ(c2.finalKind, 3);
    // The prefix has 9 characters, and 9 + 246 = 255, so a long description loses its end rather
    // than growing past 255.
    EXPECT_EQ(std::string(c2.inputDescription), "(cached) " + desc.substr(0, 246));
    EXPECT_EQ(field(c2.transform), nullptr);
    // slots 4 and 0 share the plain name
    c2.slot = 4;
    KtTable* z = a.CreateTransformTable(&c2, nullptr);
    EXPECT_TRUE(fs::exists(file(0)));
    // a different output setting is a miss
    c2.slot = 2;
    c2.outputSettings.value1 = 1.5f;
    m.clear_reports();
    KtTable* w = a.CreateTransformTable(&c2, nullptr);
    EXPECT_EQ(std::string(c2.inputDescription).rfind("(cached)", 0), std::string::npos);
    for (KtTable* p : {t, h, z, w})
        a.ReleaseTransformTable(p);
}

TEST_F(Cache, StampMismatchAndTruncationAreMisses)
{
    KtTable* t = a.CreateTransformTable(nullptr, nullptr);
    std::string f = read_file(file(0));
    std::string bad = f;
    bad[0] ^= 1;   // module stamp
    write_file(file(0), bad);
    bad = f;
    bad[968 + 4] = 0x44;
    // The stamp is now off by one bit while the rest of the header still matches; a lookup that
    // ignored it would return the 0x44 marker.
    bad[0] ^= 1;
    write_file(file(0), bad);
    KtTable* h = a.CreateTransformTable(nullptr, nullptr);
    EXPECT_NE(reinterpret_cast<const uint8_t*>(h)[4], 0x44);
    // 1000 bytes keep the whole 968-byte header but only 32 bytes of the table, so the header
    // alone looks like a hit.
    write_file(file(0), f.substr(0, 1000));   // truncated
    KtTable* k = a.CreateTransformTable(nullptr, nullptr);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(table_bytes(k), table_bytes(t));
    std::string huge = f;
    // At 9826 bytes per channel this count asks for about 10^13 bytes, far more than 32 bits can
    // hold. The create still has to deliver a table.
    int32_t channels = 1 << 30;
    std::memcpy(huge.data() + 8, &channels, 4);
    write_file(file(0), huge);
    KtTable* l = a.CreateTransformTable(nullptr, nullptr);
    ASSERT_NE(l, nullptr);
    for (KtTable* p : {t, h, k, l})
        a.ReleaseTransformTable(p);
}

TEST_F(Cache, SymlinkIsNotFollowed)
{
    KtTable* t = a.CreateTransformTable(nullptr, nullptr);
    std::string f = read_file(file(0));
    f[968 + 4] = 0x33;
    fs::path elsewhere = m.dir() / "planted.CCC";
    write_file(elsewhere, f);
    fs::remove(file(0));
    fs::create_symlink(elsewhere, file(0));
    KtTable* h = a.CreateTransformTable(nullptr, nullptr);
    // The planted copy has valid stamps and records, so a lookup through the link would have
    // returned 0x33.
    EXPECT_NE(reinterpret_cast<const uint8_t*>(h)[4], 0x33);
    // the store replaced the link by a regular file; the planted file is untouched
    EXPECT_FALSE(fs::is_symlink(file(0)));
    EXPECT_EQ(read_file(elsewhere), f);
    a.ReleaseTransformTable(t);
    a.ReleaseTransformTable(h);
}

TEST_F(Cache, DisablingDeletesTheFourFiles)
{
    for (int slot = 0; slot < 4; ++slot)
        write_file(file(slot), "x");
    a.EnableCache(1);
    EXPECT_TRUE(fs::exists(file(3)));   // enabling deletes nothing
    a.EnableCache(0);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(fs::exists(file(slot)));
    KtTable* t = a.CreateTransformTable(nullptr, nullptr);
    EXPECT_FALSE(fs::exists(file(0)));   // disabled: no store
    a.ReleaseTransformTable(t);
    a.EnableCache(1);
}

// Builds run on another thread while the cache is switched on and off: once
// disabling has returned, no build that was under way stores a file.
TEST_F(Cache, NoStoreLandsAfterDisabling)
{
    std::atomic<bool> stop{false};
    std::atomic<int> built{0};
    std::thread builder([&] {
        KtAdjustments adj = adjustments();
        for (int i = 0; !stop; ++i) {
            adj.brightness = i % 100;   // each build a miss, each one stores
            a.ReleaseTransformTable(a.CreateTransformTable(nullptr, &adj));
            ++built;
        }
    });
    auto wait_builds = [&](int n) {
        const int from = built;
        // Counts from the value read on entry, so builds finished earlier do not shorten the wait.
        while (built < from + n)
            std::this_thread::yield();
    };
    int stray = 0;
    for (int round = 0; round < 300 && stray == 0; ++round) {
        a.EnableCache(1);
        wait_builds(1);
        a.EnableCache(0);
        // The first completion may belong to a build that began before the switch; the second then
        // belongs to one that ran wholly with the cache off.
        wait_builds(2);   // the build under way when disabling has finished
        // Disabling has removed the file, so one found here was stored late.
        stray += fs::exists(file(0));
    }
    stop = true;
    // The thread uses stop and built by reference and must end before they go out of scope.
    // Leaving the test early with it still joinable would terminate the process.
    builder.join();
    a.EnableCache(1);
    EXPECT_EQ(stray, 0);
}

TEST_F(Cache, SharedTemporaryDirectoryGetsAPrivateSubdirectory)
{
    fs::path shared = m.dir() / "shared";
    fs::create_directories(shared);
    // Mode 1777, as on a typical /tmp: anyone may create entries here.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    setenv("TMPDIR", shared.c_str(), 1);
    KtTable* t = a.CreateTransformTable(nullptr, nullptr);
    fs::path sub = shared / ("colorxf-" + std::to_string(geteuid()));
    EXPECT_TRUE(fs::exists(sub / "libcolorxf.CCC"));
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // a planted link in place of the subdirectory: no cache at all
    a.ReleaseTransformTable(t);
    fs::remove_all(sub);
    // If the link were followed, the cache file would appear in m.dir(), which is where the check
    // below looks.
    fs::create_directory_symlink(m.dir(), sub);
    KtTable* u = a.CreateTransformTable(nullptr, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_FALSE(fs::exists(m.dir() / "libcolorxf.CCC"));
    a.ReleaseTransformTable(u);
    setenv("TMPDIR", m.cache_dir().c_str(), 1);
}
