/*
 * Runs FilterLibraryPath over a table of module paths, each paired with the filter path it must
 * give, or nullopt where no filter name can be derived.
 */
#include "filter_library.h"

#include <gtest/gtest.h>

namespace jobhook {
namespace {

TEST(JobhookFilterLibraryPath, SwapsTheMarkerInTheFileNameOnly)
{
    struct Case {
        std::string module;
        std::optional<std::string> filter;
    };
    // A marker in a directory, as in /opt/ud.so, stays untouched, and a version suffix such as
    // .1.0 is dropped.
    const Case cases[] = {
        {"/usr/lib/cups/filter/libjobhook-ud.so", "/usr/lib/cups/filter/libjobhook-um.so"},
        {"/opt/Drivers/ZNUD.DLL", "/opt/Drivers/ZNUM.DLL"},
        {"/opt/ud.so/libjobhook-ud.so", "/opt/ud.so/libjobhook-um.so"},
        {"/opt/UD.DLL/hook.so", std::nullopt},
        {"/opt/x/libjobhook-Ud.So", "/opt/x/libjobhook-Um.So"},
        {"/opt/x/libjobhook-ud.so.1.0", "/opt/x/libjobhook-um.so"},
        {"relative-ud.so", "relative-um.so"},
        {"/opt/x/libjobhook.so", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterLibraryPath(c.module), c.filter) << c.module;
}

}  // namespace
}  // namespace jobhook
