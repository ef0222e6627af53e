// The registry store: keys and values of one machine root in a SQLite file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace machine::detail {

struct StoredValue {
    std::string name;
    uint32_t type = 0;
    std::string data;
};

struct KeyInfo {
    uint32_t subkeys = 0, values = 0;
    uint32_t maxSubkeyLen = 0, maxValueNameLen = 0, maxValueLen = 0;
};

// One store file. Every public operation is one statement or one
// transaction, under the store's own lock; results are Windows errors.
// Keys are numbered rows; the predefined roots are rows 1 to 7.
class RegistryStore {
public:
    // The store of the current machine root, one object per process.
    static std::shared_ptr<RegistryStore> ForCurrentRoot();

    explicit RegistryStore(std::filesystem::path file);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    static int64_t RootKeyId(uint32_t predefinedHandle);

    // Grows after every call that may have changed a store of this
    // process, once that call is through: what is worked out from the
    // registry is worked out again when the count has moved.
    static uint64_t ChangeCount();

    uint32_t OpenKey(int64_t parent, std::string_view path, bool create, int64_t& result);
    // OpenKey and QueryValue of the key at `path` below `parent` as one
    // read: the same answers, with no other process's change in between.
    uint32_t ReadValue(int64_t parent, std::string_view path, std::string_view name, StoredValue& value);
    // OpenKey (creating) and SetValue as one transaction: a write that
    // fails leaves no key behind that it created.
    uint32_t WriteValue(int64_t parent, std::string_view path, std::string_view name, uint32_t type,
                        std::string_view data);
    uint32_t DeleteKey(int64_t parent, std::string_view path);
    uint32_t QueryInfo(int64_t key, KeyInfo& info);
    uint32_t EnumKey(int64_t key, uint32_t index, std::string& name);
    uint32_t EnumValue(int64_t key, uint32_t index, StoredValue& value);
    uint32_t QueryValue(int64_t key, std::string_view name, StoredValue& value);
    uint32_t SetValue(int64_t key, std::string_view name, uint32_t type, std::string_view data);
    uint32_t DeleteValue(int64_t key, std::string_view name);

    // Makes what deletions removed unrecoverable now: the store overwrites
    // deleted data in place (secure_delete, on every connection), and this
    // copies the newest pages into the store file and empties its
    // write-ahead log, where older copies of the deleted data still lie.
    // Call it when a deletion removed a secret. 32 (sharing violation) when
    // another connection still reads an older state past the busy timeout,
    // or this thread is inside a batch: the old copies are still there then.
    uint32_t EraseDeleted();

    // An outer transaction around the calls of this thread until EndBatch:
    // other threads wait for it. Batches nest; the outermost one commits
    // (or, with `commit` false, rolls back) everything.
    uint32_t BeginBatch();
    uint32_t EndBatch(bool commit);

private:
    class Statement;
    class Transaction;
    class CountedChange;
    struct KeyPath;

    uint32_t Ready();
    uint32_t Open();
    uint32_t CreateOwnerOnlyFile();
    void Close();
    uint32_t CreateSchema();
    void UseWriteAheadLog();
    uint32_t QueryNumber(const char* sql, int64_t& number);
    int Control(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);
    uint32_t KeyExists(int64_t key);
    uint32_t FindChild(int64_t parent, std::string_view name, int64_t& child);
    uint32_t CheckRoomBelow(int64_t key, size_t levels);
    uint32_t ParseKeyPath(int64_t parent, std::string_view path, bool create, KeyPath& keyPath) const;
    uint32_t RememberedKey(const KeyPath& path, int64_t& key);
    void ForgetPaths();
    uint32_t WalkPath(const KeyPath& path, bool create, int64_t& result);
    uint32_t ValueOf(int64_t key, std::string_view name, StoredValue& value);
    uint32_t StoreValue(int64_t key, std::string_view name, uint32_t type, std::string_view data);
    uint32_t Error(int sqliteCode) const;

    std::recursive_mutex mutex_;  // held by a batch for its whole life
    int batchDepth_ = 0;
    const std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    bool open_ = false;
    uint32_t refusal_ = 0;  // a store refused for good answers this to everything
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
    std::unordered_map<std::string, int64_t> pathCache_;  // (parent, path) -> key id
};

}  // namespace machine::detail
