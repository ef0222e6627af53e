/*
 * Tests the run log through the files it leaves on disk. Each test makes one or more CLog objects,
 * writes through them and reads the bytes back with ReadLines or EntryTexts, which also check the
 * CR LF endings and the time stamps. LogPath builds the file name a run is expected to use, so a
 * wrong name shows up as a file with no lines. Some tests close the log in an inner scope before
 * reading, others read while it is still open and so also need entries to reach the file at once.
 */
#include "log/log.h"

#include "machine/errors.h"
#include "machine/files.h"
#include "machine/paths.h"
#include "machine/testing/temp_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets a machine root of its own, so its log files start fresh.
class LogTest : public ::testing::Test {
protected:
    static fs::path LogPath(const std::string& suffix = "")
    {
        return machine::ToHostPath(machine::TempDirectory() + "log_tests" + suffix + ".log");
    }

    // A file that cannot be opened reads as an empty string, so a missing log gives no lines
    // rather than an error of its own.
    static std::string ReadAll(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The file's lines, each of which must have ended in CR LF.
    static std::vector<std::string> ReadLines(const fs::path& path)
    {
        const std::string text = ReadAll(path);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "text after the last CR LF";
        return lines;
    }

    // The entry lines after the nine header lines, time stamps checked and
    // removed.
    static std::vector<std::string> EntryTexts(const fs::path& path)
    {
        // The stamp is 12 characters long, for example "[09.05.31]  ": ten for the brackets and
        // digits, then two spaces.
        static const std::regex stamp(R"(\[\d\d\.\d\d\.\d\d\]  )");
        std::vector<std::string> lines = ReadLines(path);
        std::vector<std::string> texts;
        for (size_t i = 9; i < lines.size(); ++i) {
            std::smatch match;
            // match_continuous ties the match to the start of the line, so a stamp further along
            // does not count. Without a match the length is 0 and the whole line is kept, which
            // makes the later comparison fail too.
            EXPECT_TRUE(std::regex_search(lines[i], match, stamp,
                                          std::regex_constants::match_continuous))
                << lines[i];
            texts.push_back(lines[i].substr(match.length()));
        }
        return texts;
    }

    TempRoot root_;
};

TEST_F(LogTest, HeaderNamesTheProgramAndTheDate)
{
    // The log stays open while it is read: the whole header has to be in the file once the
    // constructor returns.
    CLog log;
    const std::vector<std::string> lines = ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 9u);
    const std::string border(60, '/');
    const std::string blank = "//" + std::string(56, ' ') + "//";
    EXPECT_EQ(lines[0], border);
    EXPECT_EQ(lines[1], blank);
    EXPECT_EQ(lines[2], "// Korvane Printer Installer Program                      //");
    EXPECT_EQ(lines[3], blank);
    EXPECT_EQ(lines[4], border);
    EXPECT_EQ(lines[5], "");
    EXPECT_TRUE(std::regex_match(lines[6], std::regex(R"(Data : [A-Z][a-z]+day, [A-Z][a-z]+ \d\d, \d{4})")))
        << lines[6];
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "");
}

TEST_F(LogTest, EntriesOfBothForms)
{
    {
        // The inner scope closes the log before the file is read. Code 0 adds no second line, code
        // 2 adds one with the system's text, and 123456 has no text, so its line ends after the
        // colon and space. The bare line feed in the last entry stays in its text because
        // ReadLines splits at CR LF only.
        CLog log;
        log.Write("Start %s with %d items", "install", 3);
        log.WriteError(0, "Copied %s", "a.txt");
        log.WriteError(2, "Cannot open %s", "b.txt");
        log.WriteError(123456, "Odd failure");
        log.Write("Ends in a line feed\n");
    }
    const std::vector<std::string> expected = {
        "Start install with 3 items",
        "Copied a.txt",
        "Cannot open b.txt",
        "Error Code = 2 :The system cannot find the file specified. ",
        "Odd failure",
        "Error Code = 123456 : ",
        "Ends in a line feed\n",
    };
    EXPECT_EQ(EntryTexts(LogPath()), expected);
}

TEST_F(LogTest, RefusedMachineWritesShowWhileTheLogIsOpen)
{
    {
        CLog log;
        EXPECT_EQ(machine::CreateNewFile("Z:\\tmp\\refused-by-the-gate"), machine::kAccessDenied);
    }
    machine::CreateNewFile("Z:\\tmp\\after-the-log-closed");  // no sink any more: nothing to write to
    const std::vector<std::string> expected = {
        "Write refused outside the machine root: Z:\\tmp\\refused-by-the-gate",
    };
    EXPECT_EQ(EntryTexts(LogPath()), expected);
}

TEST_F(LogTest, LongMessageIsCutAt4095Characters)
{
    {
        CLog log;
        log.Write("%s", std::string(5000, 'x').c_str());
    }
    const std::vector<std::string> texts = EntryTexts(LogPath());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string(4095, 'x'));
}

TEST_F(LogTest, LaterRunsNumberTheirFiles)
{
    // Three logs open at once stand for three runs: the first takes the plain name, the second the
    // suffix 0 and the third the suffix 1.
    CLog first, second, third;
    first.Write("one");
    second.Write("two");
    third.Write("three");
    EXPECT_EQ(EntryTexts(LogPath()), std::vector<std::string> {"one"});
    EXPECT_EQ(EntryTexts(LogPath("0")), std::vector<std::string> {"two"});
    EXPECT_EQ(EntryTexts(LogPath("1")), std::vector<std::string> {"three"});
}

TEST_F(LogTest, UnusableTemporaryDirectoryMeansNoLog)
{
    const fs::path temp = LogPath().parent_path();
    // A plain file in the directory's place makes creating the log fail, and the check at the end
    // shows that the logger did not replace that file.
    fs::remove_all(temp);
    std::ofstream(temp) << "a file where the directory should be";

    CLog log;
    log.Write("goes nowhere");
    log.WriteError(5, "nowhere either");
    EXPECT_TRUE(fs::is_regular_file(temp));
}

TEST_F(LogTest, ConcurrentWritersLoseNothingAndNeverInterleave)
{
    constexpr int kThreads = 8;
    constexpr int kEntries = 250;
    {
        CLog log;
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kEntries; ++i) {
                    // Odd entries are one long line and even ones two lines, so a writer breaking
                    // in between an entry and its error line would show.
                    if (i % 2)
                        log.Write("thread %d entry %d %s", t, i, std::string(200, 'p').c_str());
                    else
                        log.WriteError(87, "thread %d entry %d", t, i);
                }
            });
        for (std::thread& writer : writers)
            writer.join();
    }

    const std::vector<std::string> texts = EntryTexts(LogPath());
    const std::string errorLine = "Error Code = 87 :The parameter is incorrect. ";
    std::set<std::string> seen;
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(texts[i].rfind("thread ", 0), 0u) << "line " << i << ": " << texts[i];
        seen.insert(texts[i]);
        int entry = std::stoi(texts[i].substr(texts[i].find("entry ") + 6));
        if (entry % 2 == 0) {
            ASSERT_LT(i + 1, texts.size());
            // Steps over the error line that must directly follow an even entry. It is not put
            // into the set, so 8 threads with 250 entries give 2000 distinct texts out of 3000
            // lines; a lost entry lowers that number.
            EXPECT_EQ(texts[++i], errorLine);
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEntries));
}

}  // namespace
