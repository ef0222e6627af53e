// Starts CT_RUN_REMOTE_INSTALL for the package at C:\pkg in the machine root
// that KORVANE_ROOT names, writes "started" (or "refused") and a line end to
// its standard output once the command has returned, and then waits for its
// worker: a test kills it there, while the remote-install helper works.
#include "commands/remote_install.h"
#include "env/install_env.h"
#include "log/log.h"
#include "ui/ui_port.h"

#include <cstdio>

int main()
{
    CLog log;
    CNullUiPort ui;
    CInstallEnv env(log, ui);
    if (!env.Initialize("C:\\pkg\\setup"))
        return 2;
    CRemoteInstall remote(env, ui);
    const bool started = remote.Run();
    std::printf("%s\n", started ? "started" : "refused");
    std::fflush(stdout);
    remote.Wait();
    return started ? 0 : 1;
}
