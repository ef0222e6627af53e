/*
 * Runs a cupsd that a test owns, from an empty directory to a reaped process. The constructor
 * picks a port, makes the tree and writes both configuration files; start() links the system's
 * socket backend and cups-exec into that tree, spawns the daemon and polls it with answers() over
 * the local socket. A pid_ above 0 stands for a child not yet reaped, and the destructor ends and
 * reaps it. When startup fails, whyNot_ carries the daemon's standard error and error log.
 */
#include "machine/testing/private_cupsd.h"

#include <cups/cups.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kSocketBackend = "/usr/lib/cups/backend/socket";
// cupsd starts every filter and backend through this helper.
constexpr const char* kCupsExec = "/usr/lib/cups/daemon/cups-exec";

// cupsd runs filters as lp: every directory on the way must be open to it.
void MakeDirectory(const fs::path& dir)
{
    fs::create_directories(dir);
    // Setting the mode explicitly gives 0755 whatever the umask, and also opens a root that
    // already existed as a 0700 directory, as mkdtemp makes them.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in the address is still 0, so the kernel picks a free one and getsockname reads it
    // back. If either call fails the result is 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::string ReadFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so the logs can be asked for before
    // cupsd has created them.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts cupsd in the foreground from "/" with its standard error in a file.
pid_t StartCupsd(const std::vector<std::string>& arguments, const std::string& stderrPath)
{
    // The pointers borrow from the strings in `arguments`, which must stay unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in order, so stderrPath is opened before this change of directory. The
    // program and the configuration paths in its arguments are looked up after it and must be
    // absolute.
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

PrivateCupsd::PrivateCupsd(const fs::path& root) : root_(root), port_(FreeLoopbackPort())
{
    MakeDirectory(root_);
    for (const char* dir : {"etc", "bin/filter", "bin/backend", "bin/daemon", "spool/tmp", "cache", "state", "log"})
        MakeDirectory(root_ / dir);
    // Only a cupsd started as root can switch to another user, so the User and Group lines are
    // written only then.
    const bool asRoot = geteuid() == 0;
    std::ofstream(root_ / "etc" / "cups-files.conf")
        << "ServerRoot " << (root_ / "etc").string() << "\n"
        << "ServerBin " << (root_ / "bin").string() << "\n"
        << "RequestRoot " << (root_ / "spool").string() << "\n"
        << "TempDir " << (root_ / "spool" / "tmp").string() << "\n"
        << "CacheDir " << (root_ / "cache").string() << "\n"
        << "StateDir " << (root_ / "state").string() << "\n"
        << "ServerKeychain " << (root_ / "etc" / "ssl").string() << "\n"
        << "AccessLog " << (root_ / "log" / "access_log").string() << "\n"
        << "ErrorLog " << (root_ / "log" / "error_log").string() << "\n"
        << "PageLog " << (root_ / "log" / "page_log").string() << "\n"
        << "Printcap " << (root_ / "printcap").string() << "\n"
        << "FileDevice No\n"
        << (asRoot ? "User lp\nGroup lp\nSystemGroup root\n" : "");
    // The default policy asks for no authentication, so a test can send administrative requests
    // without a password. accessLog() depends on AccessLogLevel all to show every request.
    std::ofstream(root_ / "etc" / "cupsd.conf")
        << "LogLevel debug\nAccessLogLevel all\n"
        << "Listen 127.0.0.1:" << port_ << "\n"
        << "Listen " << socketPath() << "\n"
        << "Browsing No\nBrowseLocalProtocols none\nDefaultShared No\nWebInterface No\n"
        << "ErrorPolicy abort-job\n"
        << "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
}

PrivateCupsd::~PrivateCupsd()
{
    // The guard matters because kill() with -1 would signal every process the test may signal.
    // Waiting afterwards ensures that the daemon has ended before the caller removes its
    // directory.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string PrivateCupsd::errorLog() const
{
    return ReadFile(root_ / "log" / "error_log");
}

std::string PrivateCupsd::accessLog() const
{
    return ReadFile(root_ / "log" / "access_log");
}

bool PrivateCupsd::start()
{
    for (const char* program : {kCupsd, kSocketBackend, kCupsExec}) {
        if (access(program, X_OK) != 0) {
            whyNot_ = std::string(program) + " is not installed";
            return false;
        }
    }
    // ServerBin points into the private tree, so cupsd looks for its helpers there. create_symlink
    // throws if the link exists, so a second start() on the same root throws here.
    fs::create_symlink(kSocketBackend, root_ / "bin" / "backend" / "socket");
    fs::create_symlink(kCupsExec, root_ / "bin" / "daemon" / "cups-exec");
    const std::string stderrPath = (root_ / "log" / "cupsd.stderr").string();
    // Because of -f the spawned process stays the daemon itself; otherwise cupsd would move to the
    // background and pid_ would name a process that soon exits.
    pid_ = StartCupsd({kCupsd, "-f", "-c", (serverRoot() / "cupsd.conf").string(), "-s",
                       (serverRoot() / "cups-files.conf").string()},
                      stderrPath);
    // The pauses add up to 100 x 50 ms = 5 s, besides the time spent in answers(). A failed spawn
    // leaves pid_ at -1 and skips the loop.
    for (int attempt = 0; attempt < 100 && pid_ > 0; ++attempt) {
        if (answers())
            return true;
        // WNOHANG returns 0 while cupsd runs. Once it has been reaped here, pid_ must be cleared,
        // or the destructor could signal an unrelated process that got the same number.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        usleep(50'000);
    }
    whyNot_ = "cupsd did not start: " + ReadFile(stderrPath) + errorLog();
    return false;
}

bool PrivateCupsd::answers() const
{
    // A host name that starts with a slash is taken as a local socket path, so the port is not
    // used. The attempt gives up after 200 ms.
    http_t* http = httpConnect2(socketPath().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER,
                                1, 200, nullptr);
    if (http == nullptr)
        return false;
    // Any response counts as an answer, even an error status because the new server has no default
    // printer. cupsDoRequest frees the request itself.
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ipp_t* response = cupsDoRequest(http, request, "/");
    const bool ok = response != nullptr;
    ippDelete(response);
    httpClose(http);
    return ok;
}
