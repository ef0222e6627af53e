// The peer of the benchmark: the rows the registry store keeps, written and
// read with the sqlite3 C API directly, one statement per transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class RawSqlite {
public:
    // Creates a WAL database at `file` with the store's two tables and one
    // key row that every value goes to.
    explicit RawSqlite(const std::filesystem::path& file);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    void SetText(std::string_view name, std::string_view text);
    void SetNumber(std::string_view name, uint32_t number);
    // 0 or empty when the value is missing.
    uint32_t GetNumber(std::string_view name);
    std::string GetText(std::string_view name);

private:
    void Set(std::string_view name, uint32_t type, const void* data, int size);
    sqlite3_stmt* Select(std::string_view name);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};
