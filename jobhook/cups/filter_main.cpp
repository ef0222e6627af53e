// jobhook-filter: a CUPS filter that runs a job stream through the job hook
// libjobhook-ud.so (found beside this program) and its filter library.
//
//   jobhook-filter job-id user title copies options [file]
//
// The stream comes from `file` or standard input; the filter library's
// output goes to standard output. Printer data values such as
// "FilePrinting" are read from the job options. SIGTERM aborts the job.
// Exit status 0 when the job came out whole, 1 otherwise, with an "ERROR:"
// line on standard error that says why.
#include "host_printer.h"
#include "job_feeder.h"
#include "jobhook/jobhook.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <fcntl.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using namespace jobhook;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

// A fault inside the filter library must not end the job without a word;
// neither must a job file that shrinks under its mapping.
void ReportCrash(int signal, siginfo_t* info, void*)
{
    static const char crashed[] = "ERROR: jobhook-filter: the filter library crashed\n";
    static const char cutShort[] = "ERROR: jobhook-filter: the job file was cut short while it was printed\n";
    if (signal == SIGBUS && InsideMappedInput(info->si_addr))
        (void)!write(STDERR_FILENO, cutShort, sizeof cutShort - 1);
    else
        (void)!write(STDERR_FILENO, crashed, sizeof crashed - 1);
    _exit(kFailure);
}

void GuardAgainstCrashes()
{
    struct sigaction action{};
    action.sa_sigaction = &ReportCrash;
    action.sa_flags = SA_SIGINFO;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// SIGTERM becomes readable on a descriptor, so the feed loop sees it
// between reads without a race.
int CatchTerminate()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC);
}

// Everything that went wrong inside the stream; empty for a whole job.
std::string StreamFault(const JobHookJobInfo& info)
{
    char text[200];
    if (info.discardedBytes > 0)
        std::snprintf(text, sizeof text, "the job stream has an unknown block tag (%u bytes discarded)",
                      info.discardedBytes);
    else if (info.bufferedBytes > 0)
        std::snprintf(text, sizeof text, "the job stream ends inside a block (%u bytes left over)",
                      info.bufferedBytes);
    else if (info.failedCommands > 0 || info.failedDataBlocks > 0)
        std::snprintf(text, sizeof text,
                      "the filter library failed %u command(s) and %u data block(s)",
                      info.failedCommands, info.failedDataBlocks);
    else if (info.documentOpen)
        std::snprintf(text, sizeof text, "the job stream ends without ending its document");
    else
        return {};
    return text;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return kFailure;
}

int RunJob(void* job, HostPrinter& printer, int inputFd, int signalFd)
{
    const FeedOutcome fed = FeedJob(job, inputFd, signalFd);
    if (fed.result == FeedResult::Cancelled) {
        DrvSplAbort(job);
        std::fprintf(stderr, "INFO: Job cancelled\n");
        return kFailure;
    }
    JobHookJobInfo info{};
    JobHookGetJobInfo(job, &info);
    DrvSplEndDoc(job);
    if (printer.writeError() != 0)
        return Fail(std::string("cannot write to the printer: ") + std::strerror(printer.writeError()));
    if (fed.result == FeedResult::ReadFailed)
        return Fail(std::string("cannot read the job stream: ") + std::strerror(fed.error));
    if (fed.result == FeedResult::Refused)
        return Fail("the job stream has a block larger than the 1 MiB stream buffer");
    if (const std::string fault = StreamFault(info); !fault.empty())
        return Fail(fault);
    std::fprintf(stderr, "INFO: Job done (%llu bytes in, %llu bytes out)\n",
                 static_cast<unsigned long long>(fed.bytesRead),
                 static_cast<unsigned long long>(printer.bytesWritten()));
    return kSuccess;
}

int Run(int argc, char** argv)
{
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return kFailure;
    }
    char* end = nullptr;
    const unsigned long jobId = std::strtoul(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || jobId > UINT32_MAX)
        return Fail(std::string("bad job id '") + argv[1] + "'");

    GuardAgainstCrashes();
    const int signalFd = CatchTerminate();
    if (signalFd < 0)
        return Fail(std::string("cannot watch for cancellation: ") + std::strerror(errno));
    const int inputFd = argc == 7 ? open(argv[6], O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (inputFd < 0)
        return Fail(std::string("cannot open the job file: ") + std::strerror(errno));

    HostPrinter printer(STDOUT_FILENO, argv[5]);
    JobHookSetSpooler(&HostSpooler());
    void* job = DrvSplStartDoc(&printer, uint32_t(jobId));
    if (job == nullptr)
        return Fail("cannot start the job: the filter library libjobhook-um.so beside "
                    "libjobhook-ud.so is missing or unusable");
    const int status = RunJob(job, printer, inputFd, signalFd);
    DrvSplClose(job);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
}
