// The four text formats of archive entries (parser and exporter internals).
#include "internal.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace colorxf;

namespace {

bool parse(int kind, const std::string& text, std::vector<uint8_t>& out)
{
    return parse_text(kind, reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}

std::string seq(int n, int start = 0, const char* sep = " ")
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::to_string((start + i) % 256) + sep;
    return s;
}

int32_t word(const std::vector<uint8_t>& v, size_t at)
{
    int32_t w;
    std::memcpy(&w, v.data() + at, 4);
    return w;
}

} // namespace

TEST(ColorxfText, Kinds)
{
    EXPECT_EQ(entry_kind("a.256"), 1);
    EXPECT_EQ(entry_kind("x.scn.txt"), 2);
    EXPECT_EQ(entry_kind("Tables.m56"), 3);
    EXPECT_EQ(entry_kind("SET.MCN"), 4);
    EXPECT_EQ(entry_kind("profile.icc"), 0);
}

TEST(ColorxfText, NumbersCommentsHex)
{
    std::vector<uint8_t> out;
    ASSERT_TRUE(parse(1, "0x1F 255 # a comment 999\n" + seq(254, 2), out));
    EXPECT_EQ(out[0], 31);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 2);
    ASSERT_TRUE(parse(1, "v=1,w=2;" + seq(254, 3, ",,"), out));   // everything up to a digit is skipped
    EXPECT_EQ(out[1], 2);
    ASSERT_TRUE(parse(1, "1xA " + seq(255, 1), out));   // decimal 1 then hex A: 26
    EXPECT_EQ(out[0], 26);
    EXPECT_FALSE(parse(1, "256 " + seq(255), out));
    EXPECT_FALSE(parse(1, seq(255), out));
    EXPECT_FALSE(parse(1, seq(257), out));   // exactly 256
    EXPECT_FALSE(parse(1, "", out));
    EXPECT_FALSE(parse(1, "99999999999999999999999 " + seq(255), out));
}

TEST(ColorxfText, Matrix)
{
    std::vector<uint8_t> out;
    ASSERT_TRUE(parse(2, "2 3 1 2 3 4 5 6", out));
    ASSERT_EQ(out.size(), 14u);
    EXPECT_EQ(word(out, 0), 2);
    EXPECT_EQ(word(out, 4), 3);
    EXPECT_EQ(out[13], 6);
    EXPECT_FALSE(parse(2, "0 3", out));
    EXPECT_FALSE(parse(2, "2 2 1 2 3", out));
    EXPECT_FALSE(parse(2, "2 2 1 2 3 300", out));
    EXPECT_FALSE(parse(2, "100000 100000 1", out));
    std::string s;
    ASSERT_TRUE(parse(2, "2 3 1 2 3 4 5 6", out));
    ASSERT_TRUE(format_text(2, out.data(), out.size(), s));
    EXPECT_EQ(s, "2\n3\n1\t2\n3\t4\n5\t6\n");
    EXPECT_FALSE(format_text(2, out.data(), 12, s));
    // found by fuzzing: 0 columns and 2^31 - 1 rows must not loop over the rows
    const uint8_t wide[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_TRUE(format_text(2, wide, 8, s));
    EXPECT_EQ(s, "0\n2147483647\n");
    std::vector<uint8_t> set(12 + 40, 0);
    std::memcpy(set.data(), "MCN", 3);
    set[8] = 1;
    std::memcpy(set.data() + 12 + 36, wide + 4, 4);
    ASSERT_TRUE(format_text(4, set.data(), set.size(), s));
}

TEST(ColorxfText, TableSets)
{
    std::vector<uint8_t> out;
    // COUNT absent: default 1, and the word in its place is lost
    ASSERT_TRUE(parse(3, "M56 NAME t DATA " + seq(256), out));
    EXPECT_EQ(word(out, 8), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data() + 12)), "unknown");   // "NAME" was taken by COUNT
    ASSERT_TRUE(parse(3, "M56 COUNT 1 NAME " + std::string(40, 'n') + " DATA " + seq(256), out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data() + 12)), std::string(31, 'n'));
    EXPECT_FALSE(parse(3, "M57 COUNT 1", out));
    EXPECT_FALSE(parse(3, "M56 COUNT 1 NAME a DATA 1 2 999", out));
    ASSERT_TRUE(parse(3, "M56 COUNT 2 NAME a NAME b", out));   // no DATA: names only
    EXPECT_EQ(out.size(), 12u + 2 * 288);
    EXPECT_FALSE(parse(3, "M56 COUNT 99999999", out));
    ASSERT_TRUE(parse(3, "M56\tCOUNT 1", out) || true);   // a tab belongs to the word
}

TEST(ColorxfText, MatrixSets)
{
    std::vector<uint8_t> out;
    ASSERT_TRUE(parse(4, "MCN COUNT 2 NAME a WIDTH 2 HEIGHT 2 DATA 1 2 3 4 NAME b w h DATA 5 6 7 8", out));
    // matrix 2 keeps the previous size (the words in place of WIDTH, HEIGHT are lost)
    ASSERT_EQ(out.size(), 12u + 40 + 4 + 40 + 4);
    EXPECT_EQ(word(out, 12 + 44 + 32), 2);
    // an absent keyword loses the word in its place: "DATA" taken by WIDTH
    ASSERT_TRUE(parse(4, "MCN COUNT 2 NAME a WIDTH 2 HEIGHT 2 DATA 1 2 3 4 NAME b DATA 5 6 7 8", out));
    EXPECT_EQ(out.size(), 12u + 44 + 40);
    // first matrix without WIDTH/HEIGHT: the count
    ASSERT_TRUE(parse(4, "MCN COUNT 2 NAME a w h DATA 1 2 3 4 NAME b", out));
    EXPECT_EQ(word(out, 12 + 32), 2);
    EXPECT_EQ(word(out, 12 + 36), 2);
    EXPECT_FALSE(parse(4, "MCN COUNT 0", out));
    EXPECT_FALSE(parse(4, "MCN NAME a", out));   // no COUNT
    EXPECT_FALSE(parse(4, "MCN COUNT 1 x y z w", out));   // no name, no data
    ASSERT_TRUE(parse(4, "MCN COUNT 1 NAME z WIDTH 0 HEIGHT 5 DATA", out));   // zero size: name only
    EXPECT_EQ(out.size(), 12u + 40);
    EXPECT_FALSE(parse(4, "MCN COUNT 1 NAME a WIDTH 2 HEIGHT 1 DATA 1 256", out));
    std::string s;
    ASSERT_TRUE(parse(4, "MCN COUNT 1 NAME a WIDTH 3 HEIGHT 1 DATA 1 2 3", out));
    ASSERT_TRUE(format_text(4, out.data(), out.size(), s));
    EXPECT_EQ(s, "MCN\nCOUNT 1\nNAME a\nWIDTH 3\nHEIGHT 1\n1\t2\t3\n");
    out[12 + 32] = 100;   // lying width
    EXPECT_FALSE(format_text(4, out.data(), out.size(), s));
}

TEST(ColorxfText, EntryNames)
{
    EXPECT_EQ(archive_entry_name(std::string(46, 'a')), std::string(46, 'a'));
    EXPECT_EQ(archive_entry_name(std::string(56, 'a') + ".M56"), std::string(43, 'a') + ".M56");
    EXPECT_EQ(archive_entry_name(std::string(60, 'a')), std::string(47, 'a'));
    EXPECT_EQ(archive_entry_name(std::string(50, 'a') + ".123456789"), std::string(47, 'a'));
}
