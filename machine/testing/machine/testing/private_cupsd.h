// A cupsd of the test's own: every file it uses lies in one temporary
// directory, clients reach it through a local socket there or on a free
// port of 127.0.0.1, and it listens nowhere else.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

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
    // "127.0.0.1:<port>", where it also listens.
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string errorLog() const;
    // One line per request it has answered, with the operation's name.
    std::string accessLog() const;

    // Starts cupsd and waits until it answers; false with whyNot() set when
    // it cannot run here.
    bool start();
    const std::string& whyNot() const { return whyNot_; }

private:
    bool answers() const;

    std::filesystem::path root_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string whyNot_;
};
