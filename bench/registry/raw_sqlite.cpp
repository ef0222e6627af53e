/*
 * Stores typed values as rows of one SQLite table and reads them back by name, using two
 * statements that the constructor prepares once and every later call reuses. Both setters go
 * through Set and both getters through Select, which leaves its statement on the found row until
 * the getter has copied the data and reset it. No transaction is opened explicitly, so each write
 * commits by itself. A failure that Check sees ends the process.
 */
#include "raw_sqlite.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Must equal the id of the row that the schema text inserts into keys.
constexpr int64_t kKeyId = 1;
constexpr uint32_t kText = 1;
constexpr uint32_t kNumber = 4;

void Check(int rc, sqlite3* db, const char* what)
{
    // sqlite3_step reports success as DONE or ROW, not OK, so all three pass.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "raw sqlite: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

}  // namespace

RawSqlite::RawSqlite(const std::filesystem::path& file)
{
    Check(sqlite3_open(file.c_str(), &db_), db_, "open");
    // The tables are created without IF NOT EXISTS, so a file that already has them stops here.
    Check(sqlite3_exec(db_,
                       "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                       "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
                       " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
                       "CREATE TABLE vals(seq INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
                       " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL,"
                       " data BLOB NOT NULL, UNIQUE(key, name));"
                       "INSERT INTO keys(id, parent, name) VALUES(1, 0, 'History');",
                       nullptr, nullptr, nullptr),
          db_, "schema");
    // A second write of a name updates its row in place; NOCASE makes "Count" and "count" the same
    // name.
    Check(sqlite3_prepare_v2(db_,
                             "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                             " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type,"
                             " data = excluded.data",
                             -1, &upsert_, nullptr),
          db_, "prepare upsert");
    Check(sqlite3_prepare_v2(db_, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2", -1,
                             &select_, nullptr),
          db_, "prepare select");
}

RawSqlite::~RawSqlite()
{
    // Statements go first, because sqlite3_close refuses to close a connection that still has
    // some.
    sqlite3_finalize(upsert_);
    sqlite3_finalize(select_);
    sqlite3_close(db_);
}

void RawSqlite::Set(std::string_view name, uint32_t type, const void* data, int size)
{
    sqlite3_bind_int64(upsert_, 1, kKeyId);
    // SQLITE_STATIC makes no copy, so the caller's bytes must live until the step below is done.
    sqlite3_bind_text(upsert_, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 3, static_cast<int>(type));
    sqlite3_bind_blob(upsert_, 4, data, size, SQLITE_STATIC);
    Check(sqlite3_step(upsert_), db_, "upsert");
    // Without the reset, the next call could not bind new values.
    sqlite3_reset(upsert_);
}

void RawSqlite::SetText(std::string_view name, std::string_view text)
{
    Set(name, kText, text.data(), static_cast<int>(text.size()));
}

void RawSqlite::SetNumber(std::string_view name, uint32_t number)
{
    Set(name, kNumber, &number, sizeof number);
}

sqlite3_stmt* RawSqlite::Select(std::string_view name)
{
    sqlite3_bind_int64(select_, 1, kKeyId);
    sqlite3_bind_text(select_, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(select_);
    Check(rc, db_, "select");
    // The result is select_ itself, so the getters reset it whether or not a row was found.
    return rc == SQLITE_ROW ? select_ : nullptr;
}

uint32_t RawSqlite::GetNumber(std::string_view name)
{
    uint32_t number = 0;
    if (sqlite3_stmt* row = Select(name); row && sqlite3_column_int(row, 0) == kNumber)
        std::memcpy(&number, sqlite3_column_blob(row, 1), sizeof number);
    sqlite3_reset(select_);
    return number;
}

std::string RawSqlite::GetText(std::string_view name)
{
    std::string text;
    // A value stored under the other type reads as empty. The blob pointer dies at the reset,
    // hence the copy first.
    if (sqlite3_stmt* row = Select(name); row && sqlite3_column_int(row, 0) == kText)
        text.assign(static_cast<const char*>(sqlite3_column_blob(row, 1)),
                    static_cast<size_t>(sqlite3_column_bytes(row, 1)));
    sqlite3_reset(select_);
    return text;
}
