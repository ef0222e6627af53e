/* Holds the write lock of a registry store for a while, as another program
 * in the middle of a long transaction would:
 *
 *   hold_store_lock STORE SECONDS
 *
 * Takes the lock with BEGIN IMMEDIATE (waiting for a writer that has it),
 * prints "locked" on standard output once it holds it, keeps it SECONDS
 * and then lets it go with ROLLBACK, changing nothing. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: hold_store_lock STORE SECONDS\n");
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) {
        fprintf(stderr, "hold_store_lock: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 120000);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", NULL, NULL, NULL) != SQLITE_OK) {
        fprintf(stderr, "hold_store_lock: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    printf("locked\n");
    fflush(stdout);
    sleep((unsigned)atoi(argv[2]));
    sqlite3_exec(db, "ROLLBACK", NULL, NULL, NULL);
    sqlite3_close(db);
    return 0;
}
