/* Preloaded into one run of setup (LD_PRELOAD) by the crash-consistency
 * tests: counts the calls that change the disk or the registry store and
 * signals the run just before the N-th one.
 *
 *   KORVANE_KILL_AT=N       signal before the N-th change
 *   KORVANE_KILL_SIGNAL=S   which signal (default KILL):
 *                           KILL  the whole process group goes, with the
 *                                 programs setup started, as a power cut
 *                                 would (the test makes setup the leader of
 *                                 a group of its own);
 *                           TERM  setup alone is asked to stop, as a user's
 *                                 kill would;
 *                           STOP  setup stops where it is, for the test to
 *                                 act on the machine meanwhile and then let
 *                                 it go on (SIGCONT).
 *   KORVANE_KILL_COUNT=F    write the number of changes into F when the
 *                           process ends
 *   KORVANE_KILL_TRACE=F    write one line per change into F: its number,
 *                           the call and its path (or the statement)
 *
 * Changes are: creating, renaming, linking and removing files and
 * directories, and every SQLite statement that writes. The variables and
 * the preload itself are taken out of the environment at load, so programs
 * that setup starts run unobserved. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef struct sqlite3_stmt sqlite3_stmt;

static long kill_at;
static int kill_signal = SIGKILL;
static long changes;
static char count_file[4096];
static int trace_fd = -1;

static int signal_named(const char* name)
{
    if (name && !strcmp(name, "TERM"))
        return SIGTERM;
    if (name && !strcmp(name, "STOP"))
        return SIGSTOP;
    return SIGKILL;
}

__attribute__((constructor)) static void start(void)
{
    const char* at = getenv("KORVANE_KILL_AT");
    const char* count = getenv("KORVANE_KILL_COUNT");
    const char* trace = getenv("KORVANE_KILL_TRACE");
    kill_at = at ? atol(at) : 0;
    kill_signal = signal_named(getenv("KORVANE_KILL_SIGNAL"));
    if (count)
        snprintf(count_file, sizeof count_file, "%s", count);
    /* The raw system call: the open below must not count as a change. */
    if (trace)
        trace_fd = (int)syscall(SYS_openat, AT_FDCWD, trace, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    unsetenv("KORVANE_KILL_AT");
    unsetenv("KORVANE_KILL_SIGNAL");
    unsetenv("KORVANE_KILL_COUNT");
    unsetenv("KORVANE_KILL_TRACE");
    unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void finish(void)
{
    if (!count_file[0])
        return;
    FILE* out = fopen(count_file, "w");
    if (out) {
        fprintf(out, "%ld\n", __atomic_load_n(&changes, __ATOMIC_SEQ_CST));
        fclose(out);
    }
}

static void trace_change(long number, const char* call, const char* what)
{
    if (trace_fd < 0)
        return;
    char line[600];
    const int length = snprintf(line, sizeof line, "%ld %s %.500s\n", number, call, what ? what : "");
    if (length > 0)
        (void)!write(trace_fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
}

/* Setup has threads of its own: the count is shared by all of them. */
static void change(const char* call, const char* what)
{
    const long number = __atomic_add_fetch(&changes, 1, __ATOMIC_SEQ_CST);
    trace_change(number, call, what);
    if (number != kill_at)
        return;
    if (kill_signal == SIGKILL)
        kill(0, SIGKILL);
    else
        kill(getpid(), kill_signal);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int creates(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    if (creates(flags))
        change("open", path);
    return REAL(open)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    if (creates(flags))
        change("openat", path);
    return REAL(openat)(dir, path, flags, mode);
}

/* The large-file names are the same functions on 64-bit systems. */
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

int rename(const char* from, const char* to)
{
    change("rename", to);
    return REAL(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    change("renameat", to);
    return REAL(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    change("renameat2", to);
    return REAL(renameat2)(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    change("linkat", to);
    return REAL(linkat)(fromDir, from, toDir, to, flags);
}

int unlink(const char* path)
{
    change("unlink", path);
    return REAL(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    change("unlinkat", path);
    return REAL(unlinkat)(dir, path, flags);
}

int mkdir(const char* path, mode_t mode)
{
    change("mkdir", path);
    return REAL(mkdir)(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode)
{
    change("mkdirat", path);
    return REAL(mkdirat)(dir, path, mode);
}

int rmdir(const char* path)
{
    change("rmdir", path);
    return REAL(rmdir)(path);
}

int sqlite3_stmt_readonly(sqlite3_stmt* statement);
const char* sqlite3_sql(sqlite3_stmt* statement);

int sqlite3_step(sqlite3_stmt* statement)
{
    if (!REAL(sqlite3_stmt_readonly)(statement))
        change("sqlite3_step", REAL(sqlite3_sql)(statement));
    return REAL(sqlite3_step)(statement);
}
