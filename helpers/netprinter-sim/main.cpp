// netprinter-sim: a network printer of the project's own (see
// sim_printer.h and the usage text in options.cpp).
#include "options.h"
#include "sim_printer.h"

#include <csignal>
#include <cstdio>

namespace {

// A signal handler may portably write this type. The handler only sets it, and Run is given it to
// watch.
volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int)
{
    g_stop = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    netsim::Options options;
    std::string why;
    if (!netsim::ParseOptions(argc, argv, options, why)) {
        std::fprintf(stderr, "netprinter-sim: %s\n%s", why.c_str(), netsim::kUsage);
        return 2;
    }
    // A peer that closes early then makes a write fail with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    // The flags stay zero, without SA_RESTART, so a blocking wait can return with EINTR when a
    // stop signal arrives.
    stop.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    netsim::SimPrinter printer(options);
    if (!printer.Listen(why)) {
        std::fprintf(stderr, "netprinter-sim: %s\n", why.c_str());
        return 1;
    }
    std::printf("ready %s %u %u\n", options.address.c_str(), unsigned(printer.rawPort()),
                unsigned(printer.infoPort()));
    // Into a pipe stdout is fully buffered, so a waiting parent would not see the ready line
    // without this.
    std::fflush(stdout);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    printer.Run(g_stop, stopSignals);
    return 0;
}
