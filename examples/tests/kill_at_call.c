/* Preloaded into one run of setup (LD_PRELOAD) by the crash-consistency
 * test: counts the calls that change the disk or the registry store and
 * kills it with SIGKILL just before the N-th one, as a power cut would:
 * the whole process group goes, with the programs setup started (the test
 * makes setup the leader of a group of its own).
 *
 *   KORVANE_KILL_AT=N       kill before the N-th change
 *   KORVANE_KILL_COUNT=F    count only; write the number of changes into F
 *                           when the process ends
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
#include <sys/stat.h>
#include <unistd.h>

typedef struct sqlite3_stmt sqlite3_stmt;

static long kill_at;
static long changes;
static char count_file[4096];

__attribute__((constructor)) static void start(void)
{
    const char* at = getenv("KORVANE_KILL_AT");
    const char* count = getenv("KORVANE_KILL_COUNT");
    kill_at = at ? atol(at) : 0;
    if (count)
        snprintf(count_file, sizeof count_file, "%s", count);
    unsetenv("KORVANE_KILL_AT");
    unsetenv("KORVANE_KILL_COUNT");
    unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void finish(void)
{
    if (!count_file[0])
        return;
    FILE* out = fopen(count_file, "w");
    if (out) {
        fprintf(out, "%ld\n", changes);
        fclose(out);
    }
}

static void change(void)
{
    if (++changes == kill_at)
        kill(0, SIGKILL);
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
        change();
    return REAL(open)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    if (creates(flags))
        change();
    return REAL(openat)(dir, path, flags, mode);
}

/* The large-file names are the same functions on 64-bit systems. */
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

int rename(const char* from, const char* to)
{
    change();
    return REAL(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    change();
    return REAL(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    change();
    return REAL(renameat2)(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    change();
    return REAL(linkat)(fromDir, from, toDir, to, flags);
}

int unlink(const char* path)
{
    change();
    return REAL(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    change();
    return REAL(unlinkat)(dir, path, flags);
}

int mkdir(const char* path, mode_t mode)
{
    change();
    return REAL(mkdir)(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode)
{
    change();
    return REAL(mkdirat)(dir, path, mode);
}

int rmdir(const char* path)
{
    change();
    return REAL(rmdir)(path);
}

int sqlite3_stmt_readonly(sqlite3_stmt* statement);

int sqlite3_step(sqlite3_stmt* statement)
{
    if (!REAL(sqlite3_stmt_readonly)(statement))
        change();
    return REAL(sqlite3_step)(statement);
}
