// jobhook-stream: writes the job stream of a description (see
// stream_description.h) to standard output.
//   jobhook-stream [DESCRIPTION-FILE]      (standard input without a file)
#include "stream_description.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

void PrintUsage(std::FILE* to)
{
    // The shifts turn byte counts into MiB, so 1 << 20 prints as 1.
    std::fprintf(to,
                 "usage: jobhook-stream [DESCRIPTION-FILE] > STREAM\n"
                 "Writes the job stream of a description (standard input without a file),\n"
                 "one block per line; see jobhook/tools/stream_description.h.\n"
                 "Limits: lines of at most %zu MiB, streams of at most %zu MiB.\n",
                 jobhook::kMaxDescriptionLine >> 20, jobhook::kMaxDescribedStream >> 20);
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "jobhook-stream: %s\n", message.c_str());
    return 1;
}

// A description is read as a stream of lines: a file, a pipe or a device;
// a directory would read as nothing at all.
std::string CheckReadable(const char* path)
{
    struct stat info{};
    if (stat(path, &info) != 0)
        return std::string("cannot read ") + path + ": " + std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return std::string("cannot read ") + path + ": it is a directory";
    return {};
}

int Run(int argc, char** argv)
{
    std::ifstream file;
    if (argc == 2) {
        if (const std::string problem = CheckReadable(argv[1]); !problem.empty())
            return Fail(problem);
        file.open(argv[1], std::ios::binary);
        // The stat in CheckReadable can succeed for a file this user may not open, so the open is
        // checked on its own.
        if (!file)
            return Fail(std::string("cannot read ") + argv[1]);
    }
    jobhook::JobStreamWriter writer;
    const std::string error = jobhook::WriteDescribedStream(argc == 2 ? file : std::cin, writer);
    // Nothing has been printed yet, so a faulty description leaves standard output empty instead
    // of holding half a stream.
    if (!error.empty())
        return Fail(error);
    const std::string& bytes = writer.bytes();
    if (bytes.empty())
        return Fail("the description has no blocks");
    // fwrite may just fill the stdio buffer; without the fflush, a full disk could go unnoticed
    // until after the exit status is chosen.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
        return Fail("cannot write the stream");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    // Wrong usage ends with status 2 and the text on standard error, while Fail gives 1, so a
    // script can tell them apart.
    if (argc > 2) {
        PrintUsage(stderr);
        return 2;
    }
    // Syntax faults come back from WriteDescribedStream as text, so they do not land here.
    // bad_alloc has to be caught before std::exception, its base class, to get its own message.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
}
