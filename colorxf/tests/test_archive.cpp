// The profile archive, byte by byte, and its text formats.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

using namespace cxt;

namespace {

// Drives the archive exports on real files and compares the bytes on disk with ones the tests work
// out themselves. A test writes its input with raw, passes it to MoveEntry through insert, then
// looks at the result through names, entry or read_file. The record arc is handed to each call and
// carries the header from one to the next, so InitArcHeader normally comes first. Both the work
// directory and arc are fresh for each test.
struct Archive : ::testing::Test {
    Module m;
    // Bound to m, so m has to stay declared before it.
    const Api& a = m.api();
    fs::path work = temp_dir("archive");
    KtArchive arc{};
    void TearDown() override { fs::remove_all(work); }
    // The file name matters as much as the bytes: it becomes the entry's name, and its extension
    // decides whether the content is parsed as text or stored as it is.
    fs::path raw(const std::string& name, const std::string& bytes)
    {
        fs::path p = work / name;
        write_file(p, bytes);
        return p;
    }
    // Operation 0 inserts before index, and -1 appends. A result of 1 says only that the rewrite
    // completed, not that an entry was added, so tests that expect a refusal check the count as
    // well.
    int insert(const fs::path& p, int index = -1) { return a.MoveEntry(&arc, index, 0, (void*)p.c_str()); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < arc.header.count; ++i)
            v.push_back(arc.header.entries[i].name);
        return v;
    }
    // Operation 4 returns the length and hands over a block that the caller releases with free. A
    // result of 0 or less gives an empty string; without the clamp a negative length would turn
    // into a huge size.
    std::string entry(int i)
    {
        void* block = nullptr;
        int32_t n = a.MoveEntry(&arc, i, 4, &block);
        std::string s(static_cast<char*>(block), n > 0 ? n : 0);
        std::free(block);
        return s;
    }
    // Entry i holds i + 1 copies of its letter ("a", "bb" up to "eeeee"), so a length alone tells
    // which entry came back. A failing ASSERT here leaves this helper only, not the test that
    // called it.
    void five()
    {
        ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(insert(raw("e" + std::to_string(i), std::string(i + 1, char('a' + i)))), 1);
    }
};

} // namespace

TEST_F(Archive, CreatedEmptyAndLaidOutByteByByte)
{
    ASSERT_FALSE(fs::exists(m.archive()));
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    EXPECT_TRUE(fs::exists(m.archive()));
    EXPECT_EQ(fs::file_size(m.archive()), 0u);
    EXPECT_EQ(arc.header.count, 0);
    five();
    EXPECT_EQ(std::string(arc.path), m.archive().string());
    std::string f = read_file(m.archive());
    ASSERT_EQ(f.size(), 3204u + 1 + 2 + 3 + 4 + 5);
    // expected bytes: header then data blocks in entry order
    KtArchiveHeader h{};
    h.count = 5;
    // Offsets count from the start of the file, not from the end of the header: e0 lies at 3204,
    // e1 at 3205, e2 at 3207, e3 at 3210 and e4 at 3214, which ends the file at 3219.
    int32_t off = 3204;
    std::string data;
    for (int i = 0; i < 5; ++i) {
        std::string n = "e" + std::to_string(i);
        std::memcpy(h.entries[i].name, n.data(), n.size());
        h.entries[i].length = h.entries[i].storedSize = i + 1;
        h.entries[i].offset = off;
        off += i + 1;
        data += std::string(i + 1, char('a' + i));
    }
    EXPECT_EQ(f, std::string(reinterpret_cast<const char*>(&h), sizeof h) + data);
    EXPECT_FALSE(fs::exists(m.dir() / "libcolorxf.CT$"));
}

TEST_F(Archive, MoveDeleteReplaceInsert)
{
    five();
    // Operation 5 passes the destination as a number inside the pointer argument. It is the index
    // the entry has afterwards: e3 is taken out, leaving e0 e1 e2 e4, and put back at 1.
    ASSERT_EQ(a.MoveEntry(&arc, 3, 5, (void*)intptr_t(1)), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"e0", "e3", "e1", "e2", "e4"}));
    ASSERT_EQ(a.MoveEntry(&arc, 1, 5, (void*)intptr_t(3)), 1);   // back: 0 1 2 3 4
    EXPECT_EQ(names(), (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"}));
    // A destination past the end means the last place, so 9 acts like 4 here.
    ASSERT_EQ(a.MoveEntry(&arc, 3, 5, (void*)intptr_t(9)), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"e0", "e1", "e2", "e4", "e3"}));
    ASSERT_EQ(a.MoveEntry(&arc, 2, 5, (void*)intptr_t(2)), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"e0", "e1", "e2", "e4", "e3"}));
    ASSERT_EQ(a.MoveEntry(&arc, 1, 5, (void*)intptr_t(5)), 1);   // d = count
    EXPECT_EQ(names(), (std::vector<std::string>{"e0", "e2", "e4", "e3", "e1"}));
    ASSERT_EQ(a.MoveEntry(&arc, 0, 1, nullptr), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"e2", "e4", "e3", "e1"}));
    // Operation 2 replaces the entry at the index, and the name changes with the content. The path
    // from raw is a temporary that lives until the end of the full expression, long enough for the
    // call.
    ASSERT_EQ(a.MoveEntry(&arc, 1, 2, (void*)raw("new.bin", "NEW").c_str()), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"e2", "new.bin", "e3", "e1"}));
    EXPECT_EQ(entry(1), "NEW");
    // The data has to follow its entry through the moves: "bb" was written as e1, which is now
    // last.
    EXPECT_EQ(entry(3), "bb");
    ASSERT_EQ(insert(raw("first", "1"), 0), 1);
    EXPECT_EQ(names()[0], "first");
    // an absent file adds nothing, the rewrite still completes
    ASSERT_EQ(insert(work / "absent"), 1);
    EXPECT_EQ(arc.header.count, 5);
    // out-of-range indexes and operations
    EXPECT_EQ(a.MoveEntry(&arc, 5, 1, nullptr), 0);
    EXPECT_EQ(a.MoveEntry(&arc, -1, 4, nullptr), 0);
    EXPECT_EQ(a.MoveEntry(&arc, 0, -1, nullptr), 0);
    EXPECT_EQ(a.MoveEntry(&arc, 0, 6, nullptr), 0);
    EXPECT_EQ(a.MoveEntry(nullptr, 0, 1, nullptr), 0);
}

TEST_F(Archive, FortyNinthEntryIsRefused)
{
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(insert(raw("f" + std::to_string(i), "x")), 1);
    EXPECT_EQ(arc.header.count, 48);
    // The header has room for 48 entries. One more is dropped while the call still returns 1, so
    // only the count and the last name show the refusal.
    EXPECT_EQ(insert(raw("f48", "y")), 1);
    EXPECT_EQ(arc.header.count, 48);
    EXPECT_EQ(names().back(), "f47");
}

TEST_F(Archive, LongNames)
{
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    std::string base(56, 'n');
    std::string m56 = "M56\nCOUNT 1\nNAME t\nDATA\n";
    for (int i = 0; i < 256; ++i)
        m56 += std::to_string(i) + " ";
    ASSERT_EQ(insert(raw(base + ".M56", m56)), 1);
    // A stored name has at most 47 characters. The extension is kept and the stem gives way: 43
    // characters plus ".M56" make 47.
    EXPECT_EQ(names()[0], base.substr(0, 43) + ".M56");
    // The stored form has a zero byte after "M56" where the text has a line break, which tells the
    // two apart.
    EXPECT_EQ(entry(0).substr(0, 4), std::string("M56\0", 4));   // parsed, not stored raw
    ASSERT_EQ(a.MoveEntry(&arc, 0, 3, (void*)(work / "back.m56").c_str()), 1);
    EXPECT_EQ(read_file(work / "back.m56").rfind("M56\nCOUNT 1\nNAME t\nDATA\n0\t1\t2\t", 0), 0u);
    // ".M56" inside a name whose shortening drops it: stored and exported raw
    const std::string inner = std::string(45, 'i') + ".M56" + std::string(10, '_');
    ASSERT_EQ(insert(raw(inner, m56)), 1);
    // The name has 59 characters and its last 12 are cut, which leaves 45 letters and ".M". With
    // no ".M56" left in the stored name, the content must not be parsed either.
    EXPECT_EQ(names()[1], inner.substr(0, 47));
    EXPECT_EQ(entry(1), m56);
    // Frees index 1, so the next append lands there again.
    ASSERT_EQ(a.MoveEntry(&arc, 1, 1, nullptr), 1);
    ASSERT_EQ(insert(raw(std::string(60, 'q'), "z")), 1);
    EXPECT_EQ(names()[1], std::string(47, 'q'));
    ASSERT_EQ(insert(raw(std::string(46, 'r'), "z")), 1);
    EXPECT_EQ(names()[2], std::string(46, 'r'));
    ASSERT_EQ(insert(raw(std::string(50, 's') + ".longextension", "z")), 1);
    EXPECT_EQ(names()[3].size(), 47u);
}

TEST_F(Archive, TextFormatsImportAndExport)
{
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    // Covers what the parser accepts besides plain decimals: a comment line and a hexadecimal
    // value. 0x1F is stored as the byte 31 and exported as decimal "31", without the comment.
    std::string t256 = "# a table\n0x1F\n255\n";
    for (int i = 2; i < 256; ++i)
        t256 += std::to_string(i) + "\n";
    ASSERT_EQ(insert(raw("tone.256", t256)), 1);
    std::string e = entry(0);
    ASSERT_EQ(e.size(), 256u);
    EXPECT_EQ(uint8_t(e[0]), 31);
    EXPECT_EQ(uint8_t(e[1]), 255);
    ASSERT_EQ(a.MoveEntry(&arc, 0, 3, (void*)(work / "out.256").c_str()), 1);
    std::string want = "31\n255\n";
    for (int i = 2; i < 256; ++i)
        want += std::to_string(i) + "\n";
    EXPECT_EQ(read_file(work / "out.256"), want);

    ASSERT_EQ(insert(raw("m.scn", "3 2\n1 2 3\n4 5 6\n")), 1);
    // Two 4-byte little-endian numbers, 3 columns and 2 rows, come before the 6 cells, 14 bytes in
    // all. The explicit length is needed because the literal contains zero bytes.
    EXPECT_EQ(entry(1), std::string("\3\0\0\0\2\0\0\0\1\2\3\4\5\6", 14));
    ASSERT_EQ(a.MoveEntry(&arc, 1, 3, (void*)(work / "out.scn").c_str()), 1);
    EXPECT_EQ(read_file(work / "out.scn"), "3\n2\n1\t2\t3\n4\t5\t6\n");

    std::string m56 = "M56\nCOUNT 2\nNAME first\nDATA\n";
    for (int i = 0; i < 256; ++i)
        m56 += std::to_string(255 - i) + "\t";
    m56 += "\nNAME second\n";   // no DATA: name only
    ASSERT_EQ(insert(raw("set.m56", m56)), 1);
    std::string b = entry(2);
    // A 12-byte head with the count at byte 8, then 288 bytes per table: 32 for the name and 256
    // for the values. The second record therefore starts at 12 + 288 = 300.
    ASSERT_EQ(b.size(), 12u + 2 * 288);
    EXPECT_EQ(b.substr(0, 8), std::string("M56\0\0\0\0\0", 8));
    EXPECT_EQ(b[8], 2);
    EXPECT_EQ(std::string(b.data() + 12), "first");
    EXPECT_EQ(uint8_t(b[12 + 32]), 255);
    EXPECT_EQ(std::string(b.data() + 12 + 288), "second");
    ASSERT_EQ(a.MoveEntry(&arc, 2, 3, (void*)(work / "out.m56").c_str()), 1);
    std::string x = read_file(work / "out.m56");
    EXPECT_EQ(x.rfind("M56\nCOUNT 2\nNAME first\nDATA\n255\t254\t", 0), 0u);
    // A table without DATA is stored as zeros and exported with a full DATA section, so the
    // exported text is longer than the text that was imported.
    EXPECT_NE(x.find("\t0\nNAME second\nDATA\n0\t0\t"), std::string::npos);
    // the exported text imports to the same bytes
    ASSERT_EQ(insert(work / "out.m56"), 1);
    EXPECT_EQ(entry(3), b);

    std::string mcn = "MCN\nCOUNT 2\nNAME a\nWIDTH 2\nHEIGHT 1\nDATA 7 8\nNAME b\nWIDTH 1\nHEIGHT 3\nDATA 1 2 3\n";
    ASSERT_EQ(insert(raw("set.mcn", mcn)), 1);
    std::string c = entry(4);
    // Each record is 40 bytes plus width times height cells: 2 * 1 for a and 1 * 3 for b, 97 bytes
    // with the head. The export leaves out the word DATA and writes one line per row, so b becomes
    // three lines.
    ASSERT_EQ(c.size(), 12u + 40 + 2 + 40 + 3);
    ASSERT_EQ(a.MoveEntry(&arc, 4, 3, (void*)(work / "out.mcn").c_str()), 1);
    EXPECT_EQ(read_file(work / "out.mcn"), "MCN\nCOUNT 2\nNAME a\nWIDTH 2\nHEIGHT 1\n7\t8\nNAME b\nWIDTH 1\nHEIGHT 3\n1\n2\n3\n");

    // a text that fails to parse adds nothing
    ASSERT_EQ(insert(raw("bad.256", "1 2 3 256\n")), 1);
    EXPECT_EQ(arc.header.count, 5);
    // kind 0 exports raw bytes
    ASSERT_EQ(insert(raw("raw.bin", std::string("\0\1\2", 3))), 1);
    ASSERT_EQ(a.MoveEntry(&arc, 5, 3, (void*)(work / "out.bin").c_str()), 1);
    EXPECT_EQ(read_file(work / "out.bin"), std::string("\0\1\2", 3));
}

TEST_F(Archive, ExtractThroughIdAndMap)
{
    five();
    arc.header.map[3][0] = 4;
    arc.header.map[3][1] = 2;
    // Mode 1 writes the header held in memory to the file; the two map values set above exist only
    // in arc until then.
    ASSERT_EQ(a.InitArcHeader(&arc, 1), 1);
    void* block = nullptr;
    uint8_t h8[8];
    // With a second argument of 0 or 1 the id picks a map row and that argument the column:
    // map[3][1] is 2, so entry e2 with its 3 bytes comes back.
    ASSERT_EQ(a.ExtractEntry(3, 1, h8, &block), 3);
    EXPECT_EQ(std::string(static_cast<char*>(block), 3), "ccc");
    int32_t w[2];
    std::memcpy(w, h8, 8);
    EXPECT_EQ(w[0], 0);   // header bytes at 4 + 8 * 2: map row 2
    std::free(block);
    ASSERT_EQ(a.ExtractEntry(3, 0, h8, &block), 5);
    std::free(block);
    ASSERT_EQ(a.ExtractEntry(1, -1, h8, &block), 2);   // entry number directly
    std::memcpy(w, h8, 8);
    EXPECT_EQ(w[0], 0);
    std::free(block);
    ASSERT_EQ(a.ExtractEntry(-5, -1, nullptr, &block), 1);   // negative id counts as 0
    std::free(block);
    ASSERT_EQ(a.ExtractEntry(99, -1, nullptr, &block), 1);   // 48 or more counts as 0
    std::free(block);
    ASSERT_EQ(a.ExtractEntry(40, 1, nullptr, &block), 1);   // id >= 16 -> 0: map[0][1] = 0 -> entry 0
    std::free(block);
    EXPECT_EQ(a.ExtractEntry(20, -1, nullptr, &block), 0);   // beyond the count
    // The pointer still held the block freed above, so null here shows that a failing call resets
    // it.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(a.ExtractEntry(0, -1, nullptr, nullptr), 0);
}

TEST_F(Archive, BadArchivesFailSafely)
{
    // shorter than the header: all zeros
    write_file(m.archive(), std::string(100, '\x7f'));
    // A stale count, to show that the call overwrites the record even when the file has no full
    // header.
    arc.header.count = 9;
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    EXPECT_EQ(arc.header.count, 0);
    five();
    // lying offsets and lengths
    std::string f = read_file(m.archive());
    KtArchiveHeader h;
    std::memcpy(&h, f.data(), sizeof h);
    // Three different lies: an offset far past the end of the file, a length that runs past it,
    // and a negative offset. Entries 0 and 4 stay valid.
    h.entries[1].offset = 1 << 30;
    h.entries[2].length = 1 << 30;
    h.entries[3].offset = -8;
    std::memcpy(f.data(), &h, sizeof h);
    write_file(m.archive(), f);
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    EXPECT_EQ(entry(1), "");
    EXPECT_EQ(entry(2), "");
    EXPECT_EQ(entry(3), "");
    EXPECT_EQ(entry(4), "eeeee");
    EXPECT_EQ(a.MoveEntry(&arc, 1, 3, (void*)(work / "x").c_str()), 0);
    // a rewrite drops the unreadable entries
    ASSERT_EQ(a.MoveEntry(&arc, 0, 5, (void*)intptr_t(0)), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"e0", "e4"}));
    // a count beyond 48
    h.count = 1000;
    std::memcpy(f.data(), &h, sizeof h);
    write_file(m.archive(), f);
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    void* none = nullptr;
    // Indexes 500 and 60 lie below the claimed count of 1000 but beyond the 48 slots, so a check
    // against the count alone would read outside the table.
    EXPECT_EQ(a.MoveEntry(&arc, 500, 4, &none), 0);
    EXPECT_EQ(a.MoveEntry(&arc, 60, 1, nullptr), 0);
    void* block = nullptr;
    EXPECT_EQ(a.ExtractEntry(47, -1, nullptr, &block), 0);
}

TEST_F(Archive, TemporaryArchiveHasAFreshNameAndIsRemoved)
{
    five();
    fs::path victim = work / "victim";
    write_file(victim, "keep");
    // A rewrite that opened this fixed name would write through the link and destroy the victim's
    // content.
    fs::create_symlink(victim, m.dir() / "libcolorxf.CT$");
    EXPECT_EQ(a.MoveEntry(&arc, 0, 1, nullptr), 1);
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_EQ(names(), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
    // a rewrite that cannot write (a file size limit) leaves the archive
    // as it was and no temporary file
    const std::string before = read_file(m.archive());
    const fs::path big = raw("big.bin", std::string(20000, 'b'));
    // The size limit holds for a whole process, so it is set in a child to keep it from the other
    // tests.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exceeding the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
        // the write fail with an error that the export can handle.
        signal(SIGXFSZ, SIG_IGN);
        // The present archive, 3204 + 14 bytes, fits within 8192; with 20000 more it does not.
        rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit status is the result of the insert, so the 0 expected below means that the call
        // reported failure. _exit also skips the fixture's clean-up, which belongs to the parent.
        _exit(insert(big));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(m.archive()), before);
    for (auto& e : fs::directory_iterator(m.dir()))
        EXPECT_EQ(e.path().filename().string().find("CT$."), std::string::npos) << e.path();
}

// Two processes inserting into one archive at once: every insert survives
// and every entry holds its own bytes.
TEST_F(Archive, ConcurrentRewritesFollowOneAnother)
{
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    constexpr int kPerProcess = 12;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        std::vector<fs::path> files;
        for (int i = 0; i < kPerProcess; ++i) {
            const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            // Length and letter differ for each file: process 0 uses A to L, process 1 M to X.
            // Bytes that end up under the wrong name are therefore noticed.
            files.push_back(raw(name, std::string(500 + 37 * i + p, char('A' + i + p * kPerProcess))));
        }
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Starts from a zeroed record without InitArcHeader, so an insert can keep the other
            // process's entries only by working from the archive on disk.
            KtArchive own{};
            int failed = 0;
            for (const fs::path& f : files)
                failed += a.MoveEntry(&own, -1, 0, (void*)f.c_str()) != 1;
            _exit(failed);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(a.InitArcHeader(&arc, 0), 1);
    ASSERT_EQ(arc.header.count, 2 * kPerProcess);
    for (int k = 0; k < arc.header.count; ++k) {
        // How the two processes interleave is open, so an entry is matched by its name and not by
        // its position.
        const std::string name = names()[k];
        EXPECT_EQ(entry(k), read_file(work / name)) << name;
    }
}

TEST_F(Archive, OpenHandleAndModes)
{
    five();
    // Not a usable handle, so code that used it would fail. With it set, InitArcHeader answers 2
    // and MoveEntry refuses without changing the file.
    arc.handle = reinterpret_cast<void*>(0x1234);   // "already open": never touched
    EXPECT_EQ(a.InitArcHeader(&arc, 0), 2);
    std::string before = read_file(m.archive());
    EXPECT_EQ(a.MoveEntry(&arc, 0, 1, nullptr), 0);   // no rename
    EXPECT_EQ(read_file(m.archive()), before);
    arc.handle = nullptr;
    EXPECT_EQ(a.InitArcHeader(&arc, 7), 0);
    EXPECT_EQ(a.InitArcHeader(nullptr, 0), 0);
    // an explicit path in the record
    KtArchive other{};
    std::snprintf(other.path, sizeof other.path, "%s", (work / "other.CTD").c_str());
    ASSERT_EQ(a.InitArcHeader(&other, 0), 1);
    ASSERT_EQ(a.MoveEntry(&other, 0, 0, (void*)raw("z", "zz").c_str()), 1);
    EXPECT_EQ(other.header.count, 1);
    EXPECT_TRUE(fs::exists(work / "other.CTD"));
    other.header.count = 0;
    ASSERT_EQ(a.InitArcHeader(&other, 1), 1);
    // Mode 1 rewrote the 3204 header bytes with a count of 0 and left the 2 data bytes behind them
    // in place.
    EXPECT_EQ(fs::file_size(work / "other.CTD"), 3204u + 2);   // not truncated
}
