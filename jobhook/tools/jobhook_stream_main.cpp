// jobhook-stream: writes the job stream of a description (see
// stream_description.h) to standard output.
//   jobhook-stream [DESCRIPTION-FILE]      (standard input without a file)
#include "stream_description.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: jobhook-stream [description-file] > stream\n");
        return 2;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1]);
        if (!file) {
            std::fprintf(stderr, "jobhook-stream: cannot read %s\n", argv[1]);
            return 1;
        }
    }
    jobhook::JobStreamWriter writer;
    const std::string error = jobhook::WriteDescribedStream(argc == 2 ? file : std::cin, writer);
    if (!error.empty()) {
        std::fprintf(stderr, "jobhook-stream: %s\n", error.c_str());
        return 1;
    }
    const std::string& bytes = writer.bytes();
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "jobhook-stream: cannot write the stream\n");
        return 1;
    }
    return 0;
}
