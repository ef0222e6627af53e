// The binary contract: record sizes and offsets (also pinned by static
// assertions in colorxf.h) and the export list of libcolorxf.so.
#include "support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <set>
#include <string>

// Pins the binary interface: record sizes, field offsets and the names the library exports. The
// size and offset tests compare constants of this build, while the export test runs nm on the
// library file and the last one loads it through Module. A failure means that callers built
// against the old layout would read the wrong bytes or miss a function.
TEST(ColorxfLayout, RecordSizes)
{
    EXPECT_EQ(sizeof(KtProfileSource), 132u);
    EXPECT_EQ(sizeof(KtOutputSettings), 16u);
    EXPECT_EQ(sizeof(KtTransformContext), 856u);
    EXPECT_EQ(sizeof(KtAdjustments), 100u);
    EXPECT_EQ(sizeof(KtProfileInfo), 284u);
    EXPECT_EQ(sizeof(KtBulkSetup), 156u);
    EXPECT_EQ(sizeof(KtBulkSetup2), 484u);
    EXPECT_EQ(sizeof(KtArchiveHeader), 3204u);
    EXPECT_EQ(sizeof(KtArchive), 3344u);
    // 9826 bytes per channel and 256 bytes once, so 39560 bytes for four channels.
    EXPECT_EQ(KT_TABLE_BYTES(4), 4u * 9826 + 256);
}

TEST(ColorxfLayout, PointersArePackedToFourBytes)
{
    EXPECT_EQ(offsetof(KtTransformContext, transform), 808u);
    EXPECT_EQ(offsetof(KtTransformContext, inputMemory), 840u);
    EXPECT_EQ(offsetof(KtBulkSetup, table0), 72u);
    // 92 is a multiple of 4 but not of 8; natural 8-byte alignment would move this pointer to 96.
    EXPECT_EQ(offsetof(KtBulkSetup, luts), 92u);
    EXPECT_EQ(offsetof(KtBulkSetup2, toneLut), 332u);
    EXPECT_EQ(offsetof(KtBulkSetup2, grayLutSource) + 8 + 16, offsetof(KtBulkSetup2, tableCount));
    EXPECT_EQ(offsetof(KtBulkSetup2, luts), 420u);
    EXPECT_EQ(offsetof(KtArchive, header), 140u);
}

TEST(ColorxfLayout, ExportsAreExactlyTheParts)
{
    std::string cmd = std::string("nm -D --defined-only ") + COLORXF_LIB_PATH;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::set<std::string> kt;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string s(line);
        size_t sp = s.find_last_of(' ');
        std::string name = s.substr(sp + 1);
        name.erase(name.find_last_not_of("\n") + 1);
        // Other exported symbols are passed over, so the comparison below covers just the names
        // starting with KT, in both directions: missing and extra.
        if (name.rfind("KT", 0) == 0)
            kt.insert(name);
    }
    pclose(p);
    std::set<std::string> want = {
        "KT_CreateICCTransform", "KT_ReleaseICCTransform", "KT_DoICCTransform", "KT_GetProfileInfo",
        "KT_DoGenTransform", "KT_CreateTransformTable", "KT_ReleaseTransformTable", "KT_DoTransformTable",
        "KT_DoTransformTableBulk", "KT_EnableTransformTableCache", "KT_InitICCArcHeader", "KT_MoveICCEntry",
        "KT_ExtractTempICCEntry", "KTBB_CreateTransformTables", "KTBB_ConvertBulk", "KTBB_ReleaseTransformTables",
        "KTBB2_CreateTransformTables", "KTBB2_ConvertBulk", "KTBB2_ReleaseTransformTables", "KT_SetMessageHandler"};
    EXPECT_EQ(kt, want);
}

TEST(ColorxfLayout, ModuleLoadsByExportsOnly)
{
    cxt::Module m;
    EXPECT_NE(m.api().CreateICCTransform, nullptr);
}
