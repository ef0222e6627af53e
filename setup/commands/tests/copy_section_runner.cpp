// Runs one copy section of the package at C:\pkg in the machine root that
// KORVANE_ROOT names, with the process's file size limit set to the given
// number of bytes: every write past it fails as on a full disk.
//
//   copy_section_runner <limit bytes> <section>
#include "commands/copy_file.h"
#include "env/install_env.h"
#include "log/log.h"
#include "ui/ui_port.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const rlimit limit{std::strtoul(argv[1], nullptr, 10), RLIM_INFINITY};
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    CLog log;
    CNullUiPort ui;
    CInstallEnv env(log, ui);
    if (!env.Initialize("C:\\pkg\\setup"))
        return 2;
    CCopyFile copy(env);
    CommandRecord record;
    record.type = "CT_COPY_FILE";
    record.params[0] = argv[2];
    return copy.CopyFileCommand(record) ? 0 : 1;
}
