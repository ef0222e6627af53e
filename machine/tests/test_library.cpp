/*
 * Checks loading shared libraries by Windows path, finding entry points and the error number of
 * each failure. The system's maths library serves as the real library, and files placed in a
 * temporary root serve as the broken ones.
 */
#include "machine/library.h"

#include "machine/paths.h"
#include "machine/root.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using CosFn = double (*)(double);

// libm is a real shared object on every system that runs these tests.
std::string LibmWindowsPath()
{
    // The places differ between distributions, and the first that exists is taken. If none does,
    // the empty result stops the test at its first assertion.
    for (const char* candidate : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6",
                                  "/lib64/libm.so.6", "/usr/lib/libm.so.6", "/lib/libm.so.6"})
        if (std::filesystem::exists(candidate))
            return machine::ToWindowsPath(candidate);
    return {};
}

TEST(Library, LoadsByWindowsPathAndFindsEntryPointsByName)
{
    TempRoot root;
    const std::string path = LibmWindowsPath();
    ASSERT_FALSE(path.empty());
    // The library lies outside the root, so its Windows name has to begin with the letter for the
    // host's files.
    ASSERT_EQ(path.substr(0, 3), "Z:\\");

    // Starts with a value other than 0, so the check below proves that a successful load resets
    // it.
    uint32_t error = 99;
    machine::LibraryHandle library = machine::LoadLibraryFile(path, &error);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(error, 0u);
    auto cosine = reinterpret_cast<CosFn>(machine::LibrarySymbol(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(machine::LibrarySymbol(library, "NoSuchEntryPoint"), nullptr);

    // The same file loaded twice is the same library.
    machine::LibraryHandle again = machine::LoadLibraryFile(path);
    EXPECT_EQ(again, library);
    // Each successful load is paired with one release, even though both handles are equal.
    machine::FreeLibrary(again);
    machine::FreeLibrary(library);
}

TEST(Library, FailuresAreCleanAndNumbered)
{
    TempRoot root;
    machine::RootDirectory();
    // The file exists but is no library, which must be told apart from a missing one: a bad
    // format, not a module that was not found.
    std::ofstream(root.dir() / "drive_c" / "Windows" / "fake.dll") << "MZ not an ELF file";
    std::ofstream(root.dir() / "drive_c" / "Windows" / "empty.dll");

    struct Case {
        const char* path;
        uint32_t error;
    } const cases[] = {
        {"C:\\Windows\\fake.dll", machine::kBadExeFormat},
        {"C:\\Windows\\empty.dll", machine::kBadExeFormat},
        {"C:\\Windows\\missing.dll", machine::kModuleNotFound},
        {"C:\\No\\Such\\Directory\\..\\..\\x.dll", machine::kModuleNotFound},
        {"C:\\Windows", machine::kModuleNotFound},
        {"\\\\server\\share\\x.dll", machine::kModuleNotFound},
        {"", machine::kModuleNotFound},
    };
    for (const Case& c : cases) {
        uint32_t error = 0;
        EXPECT_EQ(machine::LoadLibraryFile(c.path, &error), nullptr) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // A null handle is accepted by both calls: the lookup finds nothing and the release does
    // nothing.
    EXPECT_EQ(machine::LibrarySymbol(nullptr, "cos"), nullptr);
    machine::FreeLibrary(nullptr);
}

}  // namespace
