// A cupsd of the test's own: every file it uses lies in one temporary
// directory, clients reach it through a local socket there, and it listens
// on 127.0.0.1 only.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace jobhook::test {

class PrivateCupsd {
public:
    // Lays out the directories and configuration under `root`; install
    // filters and MIME files, then start().
    explicit PrivateCupsd(const std::filesystem::path& root);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    std::filesystem::path serverRoot() const { return root_ / "etc"; }
    std::filesystem::path filterDir() const { return root_ / "bin" / "filter"; }
    std::string socketPath() const { return (root_ / "cups.sock").string(); }
    std::string errorLog() const;

    // Starts cupsd and waits until it answers; false with whyNot() set when
    // it cannot run here.
    bool start();
    const std::string& whyNot() const { return whyNot_; }

private:
    bool answers() const;

    std::filesystem::path root_;
    pid_t pid_ = -1;
    std::string whyNot_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

}  // namespace jobhook::test
