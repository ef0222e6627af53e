#include "registry_store.h"

#include "machine/errors.h"
#include "machine/registry_roots.h"
#include "machine/root.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace machine::detail {
namespace {

// Marks a SQLite file as a registry store, so that any other database
// handed to us is refused instead of being written into.
constexpr int kApplicationId = 0x4B524547;  // "KREG"
constexpr size_t kMaxKeyNameLength = 255;
// Keys nest at most this deep below their root, as on Windows: the tree
// walkers of every caller recurse, and their stack stays bounded.
constexpr int64_t kMaxKeyDepth = 512;
// SQLite takes lengths as int; anything longer is refused, not wrapped.
constexpr size_t kMaxBindLength = INT32_MAX;

constexpr size_t kPathCacheLimit = 4096;

std::vector<std::string_view> SplitKeyPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Names compare as SQLite's NOCASE does: ASCII letters without regard to case.
std::string PathCacheKey(int64_t parent, const std::vector<std::string_view>& parts)
{
    std::string key = std::to_string(parent);
    for (auto part : parts) {
        key += '\\';
        for (char c : part)
            key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

}  // namespace

// A cached prepared statement, reset and unbound when the scope ends.
class RegistryStore::Statement {
public:
    Statement(RegistryStore& store, const char* sql) : stmt_(store.Prepare(sql)) {}
    ~Statement()
    {
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& Bind(int index, int64_t value)
    {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& Bind(int index, std::string_view text)
    {
        if (Fits(text))
            sqlite3_bind_text(stmt_, index, NotNull(text), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int index, std::string_view data)
    {
        if (Fits(data))
            sqlite3_bind_blob(stmt_, index, NotNull(data), static_cast<int>(data.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // A bind that was refused fails the statement instead of running it.
    int Step() { return bindError_ ? bindError_ : sqlite3_step(stmt_); }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string Text(int column) const
    {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }

private:
    bool Fits(std::string_view bytes)
    {
        if (bytes.size() <= kMaxBindLength)
            return true;
        bindError_ = SQLITE_TOOBIG;
        return false;
    }
    // Empty data is an empty text or blob; a null pointer would bind NULL.
    static const char* NotNull(std::string_view bytes) { return bytes.data() ? bytes.data() : ""; }

    sqlite3_stmt* stmt_;
    int bindError_ = SQLITE_OK;
};

// A transaction, rolled back unless committed. A write transaction takes
// the store's write lock at once (BEGIN IMMEDIATE): one that began as a
// read could not become a write once another process had written since. A
// read transaction sees one state of the store through all its statements
// and takes SQLite's locks once for them. Inside a batch it does nothing:
// the batch's owner sees the error and decides for all of its writes (a
// savepoint per write would cost a statement journal each).
class RegistryStore::Transaction {
public:
    enum Kind { kRead, kWrite };

    Transaction(RegistryStore& store, Kind kind) : store_(store), kind_(kind), nested_(store.batchDepth_ > 0)
    {
        begun_ = nested_ ? SQLITE_OK : store.Control(kind == kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Transaction()
    {
        if (begun_ != SQLITE_OK || committed_ || nested_)
            return;
        store_.Control("ROLLBACK");
        if (kind_ == kWrite)
            store_.ForgetPaths();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    uint32_t BeginError() const { return begun_ == SQLITE_OK ? kSuccess : store_.Error(begun_); }
    uint32_t Commit()
    {
        int rc = nested_ ? SQLITE_OK : store_.Control("COMMIT");
        committed_ = rc == SQLITE_OK;
        return committed_ ? kSuccess : store_.Error(rc);
    }

private:
    RegistryStore& store_;
    const Kind kind_;
    const bool nested_;
    int begun_;
    bool committed_ = false;
};

namespace {

std::atomic<uint64_t> changeCount{0};

}  // namespace

// Declared before the store's lock, so the count moves after the change
// is committed and the lock released.
class RegistryStore::CountedChange {
public:
    CountedChange() = default;
    ~CountedChange() { changeCount.fetch_add(1, std::memory_order_release); }
    CountedChange(const CountedChange&) = delete;
    CountedChange& operator=(const CountedChange&) = delete;
};

uint64_t RegistryStore::ChangeCount() { return changeCount.load(std::memory_order_acquire); }

namespace {

// The variables that choose the machine root (see RootDirectory), as they
// are now; the other two only count while KORVANE_ROOT is unset or empty.
struct RootVariables {
    RootVariables() : chosen(std::getenv("KORVANE_ROOT"))
    {
        if (chosen && *chosen)
            return;
        dataHome = std::getenv("XDG_DATA_HOME");
        home = std::getenv("HOME");
    }

    const char* chosen;
    const char* dataHome = nullptr;
    const char* home = nullptr;
};

// The store of the root last asked for, with the variables that chose it:
// while they stay as they are, so does the root, and a call finds its store
// by comparing them instead of working the root's path out again. A relative
// KORVANE_ROOT also depends on the working directory: it is not kept.
class LastRoot {
public:
    std::shared_ptr<RegistryStore> StoreFor(const RootVariables& now) const
    {
        const bool same = Same(chosen_, now.chosen) && Same(dataHome_, now.dataHome) && Same(home_, now.home);
        return same ? store_ : nullptr;
    }

    void Keep(const RootVariables& now, std::shared_ptr<RegistryStore> store)
    {
        if (now.chosen && *now.chosen && *now.chosen != '/')
            return;
        chosen_ = Copy(now.chosen);
        dataHome_ = Copy(now.dataHome);
        home_ = Copy(now.home);
        store_ = std::move(store);
    }

private:
    static std::optional<std::string> Copy(const char* value)
    {
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static bool Same(const std::optional<std::string>& kept, const char* now)
    {
        return kept ? now && *kept == now : now == nullptr;
    }

    std::optional<std::string> chosen_, dataHome_, home_;
    std::shared_ptr<RegistryStore> store_;
};

}  // namespace

std::shared_ptr<RegistryStore> RegistryStore::ForCurrentRoot()
{
    static std::mutex mutex;
    static std::map<fs::path, std::shared_ptr<RegistryStore>> stores;
    static LastRoot last;
    const RootVariables now;
    {
        std::lock_guard lock(mutex);
        if (auto store = last.StoreFor(now))
            return store;
    }
    // Outside the lock: preparing a new root writes into its store.
    const fs::path file = RootDirectory() / "registry.db";
    std::lock_guard lock(mutex);
    auto& store = stores[file];
    if (!store)
        store = std::make_shared<RegistryStore>(file);
    last.Keep(now, store);
    return store;
}

RegistryStore::RegistryStore(fs::path file) : file_(std::move(file)) {}

RegistryStore::~RegistryStore() { Close(); }

// The file is opened by the first call that needs it. A file that is
// damaged or not a registry store stays refused; any other failure (the
// file busy under another process's lock past the timeout, a root not yet
// writable) is tried again by the next call.
uint32_t RegistryStore::Ready()
{
    if (open_)
        return kSuccess;
    if (refusal_)
        return refusal_;
    const uint32_t error = Open();
    if (error == kSuccess) {
        open_ = true;
        return kSuccess;
    }
    Close();
    if (error == kBadDatabase)
        refusal_ = error;
    return error;
}

void RegistryStore::Close()
{
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    statements_.clear();
    ForgetPaths();
    sqlite3_close(db_);
    db_ = nullptr;
    open_ = false;
}

// The store holds secrets on their way (an account's password for a remote
// installation): only its owner may read it. SQLite creates a new database
// with the usual permissions and gives its -wal and -shm files those of the
// database, so the file is made here first, owner-only from the start.
uint32_t RegistryStore::CreateOwnerOnlyFile()
{
    const int fd = open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return WinErrorFromErrno(errno);
    close(fd);
    return kSuccess;
}

uint32_t RegistryStore::Open()
{
    if (uint32_t error = CreateOwnerOnlyFile())
        return error;
    // The store's own lock already keeps every use of the connection to
    // one thread at a time: SQLite's lock around each of its calls is left out.
    int rc = sqlite3_open_v2(file_.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return Error(rc);
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_extended_result_codes(db_, 0);
    // Deleted values are overwritten with zeros, not merely unlinked, so a
    // deleted secret cannot be read back from free space in the file.
    if ((rc = sqlite3_exec(db_, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return Error(rc);

    // Reading the header first: a file that is not a database (or is damaged)
    // fails here, before anything could be written into it.
    int64_t applicationId = 0;
    if (uint32_t error = QueryNumber("PRAGMA application_id", applicationId))
        return error;
    if (applicationId != kApplicationId)
        if (uint32_t error = CreateSchema())
            return error;
    UseWriteAheadLog();
    return kSuccess;
}

// WAL lets readers go on while one process writes. Switching needs the file
// to itself for a moment; when other processes hold it, a later open
// switches instead, so a refusal here is no failure.
void RegistryStore::UseWriteAheadLog()
{
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

uint32_t RegistryStore::QueryNumber(const char* sql, int64_t& number)
{
    Statement query(*this, sql);
    if (!query.ok())
        return Error(sqlite3_errcode(db_));
    int rc = query.Step();
    if (rc != SQLITE_ROW)
        return Error(rc);
    number = query.Int(0);
    return kSuccess;
}

uint32_t RegistryStore::CreateSchema()
{
    // Decided under the write lock: another process may be creating the
    // same store right now, and a database that is not ours stays untouched.
    Transaction transaction(*this, Transaction::kWrite);
    if (uint32_t error = transaction.BeginError())
        return error;
    int64_t applicationId = 0, tables = 0;
    if (uint32_t error = QueryNumber("PRAGMA application_id", applicationId))
        return error;
    if (applicationId == kApplicationId)
        return kSuccess;
    if (uint32_t error = QueryNumber("SELECT count(*) FROM sqlite_master", tables))
        return error;
    if (applicationId != 0 || tables != 0)
        return kBadDatabase;

    std::string sql =
        "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
        "CREATE TABLE vals(seq INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
        " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
        " UNIQUE(key, name));"
        "CREATE INDEX vals_in_order ON vals(key, seq);"
        "PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
    for (const RegistryRoot& root : kRegistryRoots)
        sql += "INSERT INTO keys(id, parent, name) VALUES(" + std::to_string(RootKeyId(root.handle)) +
               ", 0, '" + root.name + "');";
    if (int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr))
        return Error(rc);
    return transaction.Commit();
}

// Begins or ends a transaction through a cached statement, as these run
// around nearly every call.
int RegistryStore::Control(const char* sql)
{
    Statement statement(*this, sql);
    if (!statement.ok())
        return sqlite3_errcode(db_);
    const int rc = statement.Step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

sqlite3_stmt* RegistryStore::Prepare(const char* sql)
{
    for (auto& [text, stmt] : statements_)
        if (text == sql)
            return stmt;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        return nullptr;
    statements_.emplace_back(sql, stmt);
    return stmt;
}

uint32_t RegistryStore::Error(int sqliteCode) const
{
    switch (sqliteCode & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return kSuccess;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA: return kBadDatabase;
    case SQLITE_FULL: return kDiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kSharingViolation;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN: return kAccessDenied;
    case SQLITE_NOMEM: return kNotEnoughMemory;
    case SQLITE_TOOBIG: return kInvalidParameter;
    default: return kRegistryIoFailed;
    }
}

int64_t RegistryStore::RootKeyId(uint32_t predefinedHandle)
{
    return predefinedHandle >= 0x80000000u && predefinedHandle <= 0x80000006u
               ? static_cast<int64_t>(predefinedHandle - 0x80000000u + 1)
               : 0;
}

uint32_t RegistryStore::KeyExists(int64_t key)
{
    Statement s(*this, "SELECT 1 FROM keys WHERE id=?");
    if (!s.ok())
        return Error(sqlite3_errcode(db_));
    int rc = s.Bind(1, key).Step();
    return rc == SQLITE_ROW ? kSuccess : rc == SQLITE_DONE ? kKeyDeleted : Error(rc);
}

uint32_t RegistryStore::FindChild(int64_t parent, std::string_view name, int64_t& child)
{
    Statement s(*this, "SELECT id FROM keys WHERE parent=? AND name=?");
    if (!s.ok())
        return Error(sqlite3_errcode(db_));
    int rc = s.Bind(1, parent).Bind(2, name).Step();
    if (rc == SQLITE_ROW) {
        child = s.Int(0);
        return kSuccess;
    }
    return rc == SQLITE_DONE ? kFileNotFound : Error(rc);
}

// A key path taken apart, with the name it is remembered under.
struct RegistryStore::KeyPath {
    int64_t parent = 0;
    std::vector<std::string_view> parts;
    std::string rememberedAs;
};

uint32_t RegistryStore::ParseKeyPath(int64_t parent, std::string_view path, bool create, KeyPath& keyPath) const
{
    keyPath.parent = parent;
    keyPath.parts = SplitKeyPath(path);
    for (auto part : keyPath.parts)
        if (part.size() > kMaxKeyNameLength)
            return kInvalidParameter;
    if (static_cast<int64_t>(keyPath.parts.size()) > kMaxKeyDepth)
        return create ? kBadKey : kFileNotFound;
    keyPath.rememberedAs = PathCacheKey(parent, keyPath.parts);
    return kSuccess;
}

// Key ids are never reused and keys are never renamed, so a path seen
// before still leads to the same id as long as that id exists. kKeyDeleted
// when the path has to be walked: not seen before, or its key is gone.
uint32_t RegistryStore::RememberedKey(const KeyPath& path, int64_t& key)
{
    const auto remembered = pathCache_.find(path.rememberedAs);
    if (remembered == pathCache_.end())
        return kKeyDeleted;
    const uint32_t error = KeyExists(remembered->second);
    if (error == kSuccess)
        key = remembered->second;
    else if (error == kKeyDeleted)
        pathCache_.erase(remembered);
    return error;
}

// A write transaction that was rolled back may have created keys: SQLite
// hands their ids out again, so no path may lead to them any longer.
void RegistryStore::ForgetPaths() { pathCache_.clear(); }

uint32_t RegistryStore::OpenKey(int64_t parent, std::string_view path, bool create, int64_t& result)
{
    std::optional<CountedChange> counted;
    if (create)
        counted.emplace();
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    KeyPath keyPath;
    if (uint32_t error = ParseKeyPath(parent, path, create, keyPath))
        return error;
    if (uint32_t error = RememberedKey(keyPath, result); error != kKeyDeleted)
        return error;
    Transaction transaction(*this, create ? Transaction::kWrite : Transaction::kRead);
    if (uint32_t error = transaction.BeginError())
        return error;
    if (uint32_t error = WalkPath(keyPath, create, result))
        return error;
    return transaction.Commit();
}

uint32_t RegistryStore::ReadValue(int64_t parent, std::string_view path, std::string_view name, StoredValue& value)
{
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    KeyPath keyPath;
    if (uint32_t error = ParseKeyPath(parent, path, false, keyPath))
        return error;
    // For a path seen before, one statement both finds the key and reads.
    if (const auto remembered = pathCache_.find(keyPath.rememberedAs); remembered != pathCache_.end()) {
        if (uint32_t error = ValueOf(remembered->second, name, value); error != kKeyDeleted)
            return error;
        pathCache_.erase(remembered);
    }
    Transaction read(*this, Transaction::kRead);
    if (uint32_t error = read.BeginError())
        return error;
    int64_t key = 0;
    if (uint32_t error = WalkPath(keyPath, false, key))
        return error;
    if (uint32_t error = ValueOf(key, name, value))
        return error;
    return read.Commit();
}

uint32_t RegistryStore::WriteValue(int64_t parent, std::string_view path, std::string_view name, uint32_t type,
                                   std::string_view data)
{
    const CountedChange counted;
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    KeyPath keyPath;
    if (uint32_t error = ParseKeyPath(parent, path, true, keyPath))
        return error;
    // To a key seen before, one statement writes if the key still exists.
    if (const auto remembered = pathCache_.find(keyPath.rememberedAs); remembered != pathCache_.end()) {
        if (uint32_t error = StoreValue(remembered->second, name, type, data); error != kKeyDeleted)
            return error;
        pathCache_.erase(remembered);
    }
    Transaction write(*this, Transaction::kWrite);
    if (uint32_t error = write.BeginError())
        return error;
    int64_t key = 0;
    if (uint32_t error = WalkPath(keyPath, true, key))
        return error;
    if (uint32_t error = StoreValue(key, name, type, data))
        return error;
    return write.Commit();
}

// Runs inside the caller's transaction; a key found or made is remembered.
uint32_t RegistryStore::WalkPath(const KeyPath& path, bool create, int64_t& result)
{
    if (uint32_t error = KeyExists(path.parent))
        return error;
    int64_t key = path.parent;
    bool created = false;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        const auto part = path.parts[i];
        int64_t child = 0;
        uint32_t error = FindChild(key, part, child);
        if (error == kFileNotFound && create) {
            if (!created)
                if (uint32_t tooDeep = CheckRoomBelow(key, path.parts.size() - i))
                    return tooDeep;
            Statement insert(*this, "INSERT INTO keys(parent, name) VALUES(?, ?)");
            int rc = insert.Bind(1, key).Bind(2, part).Step();
            if (rc != SQLITE_DONE)
                return Error(rc);
            child = sqlite3_last_insert_rowid(db_);
            created = true;
        } else if (error) {
            return error;
        }
        key = child;
    }
    if (pathCache_.size() >= kPathCacheLimit)
        pathCache_.clear();
    pathCache_.insert_or_assign(path.rememberedAs, key);
    result = key;
    return kSuccess;
}

// Whether `levels` more keys may nest below `key` without passing the
// depth limit.
uint32_t RegistryStore::CheckRoomBelow(int64_t key, size_t levels)
{
    Statement depth(*this,
                    "WITH RECURSIVE chain(id) AS (SELECT ? UNION ALL"
                    " SELECT keys.parent FROM keys JOIN chain ON keys.id=chain.id WHERE keys.parent!=0)"
                    " SELECT count(*) - 1 FROM chain");
    if (!depth.ok())
        return Error(sqlite3_errcode(db_));
    int rc = depth.Bind(1, key).Step();
    if (rc != SQLITE_ROW)
        return Error(rc);
    return depth.Int(0) + static_cast<int64_t>(levels) > kMaxKeyDepth ? kBadKey : kSuccess;
}

uint32_t RegistryStore::DeleteKey(int64_t parent, std::string_view path)
{
    const CountedChange counted;
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    const auto parts = SplitKeyPath(path);
    if (parts.empty())
        return kInvalidParameter;  // a root, or the open key itself
    Transaction transaction(*this, Transaction::kWrite);
    if (uint32_t error = transaction.BeginError())
        return error;
    if (uint32_t error = KeyExists(parent))
        return error;
    int64_t key = parent;
    for (auto part : parts)
        if (uint32_t error = FindChild(key, part, key))
            return error;

    Statement children(*this, "SELECT 1 FROM keys WHERE parent=? LIMIT 1");
    int rc = children.Bind(1, key).Step();
    if (rc == SQLITE_ROW)
        return kAccessDenied;  // as on Windows NT: subkeys must go first
    if (rc != SQLITE_DONE)
        return Error(rc);
    Statement values(*this, "DELETE FROM vals WHERE key=?");
    if ((rc = values.Bind(1, key).Step()) != SQLITE_DONE)
        return Error(rc);
    Statement self(*this, "DELETE FROM keys WHERE id=?");
    if ((rc = self.Bind(1, key).Step()) != SQLITE_DONE)
        return Error(rc);
    return transaction.Commit();
}

uint32_t RegistryStore::QueryInfo(int64_t key, KeyInfo& info)
{
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    if (uint32_t error = KeyExists(key))
        return error;
    Statement subkeys(*this, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent=?");
    int rc = subkeys.Bind(1, key).Step();
    if (rc != SQLITE_ROW)
        return Error(rc);
    Statement values(*this,
                     "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0),"
                     " coalesce(max(length(data)), 0) FROM vals WHERE key=?");
    if ((rc = values.Bind(1, key).Step()) != SQLITE_ROW)
        return Error(rc);
    info.subkeys = static_cast<uint32_t>(subkeys.Int(0));
    info.maxSubkeyLen = static_cast<uint32_t>(subkeys.Int(1));
    info.values = static_cast<uint32_t>(values.Int(0));
    info.maxValueNameLen = static_cast<uint32_t>(values.Int(1));
    info.maxValueLen = static_cast<uint32_t>(values.Int(2));
    return kSuccess;
}

uint32_t RegistryStore::EnumKey(int64_t key, uint32_t index, std::string& name)
{
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    if (uint32_t error = KeyExists(key))
        return error;
    Statement s(*this, "SELECT name FROM keys WHERE parent=? ORDER BY name LIMIT 1 OFFSET ?");
    int rc = s.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
    if (rc == SQLITE_DONE)
        return kNoMoreItems;
    if (rc != SQLITE_ROW)
        return Error(rc);
    name = s.Text(0);
    return kSuccess;
}

uint32_t RegistryStore::EnumValue(int64_t key, uint32_t index, StoredValue& value)
{
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    if (uint32_t error = KeyExists(key))
        return error;
    Statement s(*this, "SELECT name, type, data FROM vals WHERE key=? ORDER BY seq LIMIT 1 OFFSET ?");
    int rc = s.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
    if (rc == SQLITE_DONE)
        return kNoMoreItems;
    if (rc != SQLITE_ROW)
        return Error(rc);
    value = {s.Text(0), static_cast<uint32_t>(s.Int(1)), s.Text(2)};
    return kSuccess;
}

uint32_t RegistryStore::QueryValue(int64_t key, std::string_view name, StoredValue& value)
{
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    return ValueOf(key, name, value);
}

// One statement: kKeyDeleted when the key is gone, kFileNotFound when it
// has no such value. A value found proves its key, which is looked up only
// when there is none.
uint32_t RegistryStore::ValueOf(int64_t key, std::string_view name, StoredValue& value)
{
    Statement s(*this,
                "SELECT name, type, data FROM vals WHERE key=?1 AND name=?2"
                " UNION ALL SELECT NULL, NULL, NULL FROM keys WHERE id=?1 LIMIT 1");
    if (!s.ok())
        return Error(sqlite3_errcode(db_));
    int rc = s.Bind(1, key).Bind(2, name).Step();
    if (rc == SQLITE_DONE)
        return kKeyDeleted;
    if (rc != SQLITE_ROW)
        return Error(rc);
    if (s.IsNull(1))
        return kFileNotFound;
    value = {s.Text(0), static_cast<uint32_t>(s.Int(1)), s.Text(2)};
    return kSuccess;
}

uint32_t RegistryStore::SetValue(int64_t key, std::string_view name, uint32_t type, std::string_view data)
{
    const CountedChange counted;
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    return StoreValue(key, name, type, data);
}

// One statement, which writes only while the key exists: kKeyDeleted when
// it is gone.
uint32_t RegistryStore::StoreValue(int64_t key, std::string_view name, uint32_t type, std::string_view data)
{
    // An update keeps the value's place in the enumeration order.
    Statement s(*this,
                "INSERT INTO vals(key, name, type, data)"
                " SELECT ?1, ?2, ?3, ?4 WHERE EXISTS(SELECT 1 FROM keys WHERE id=?1)"
                " ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data");
    if (!s.ok())
        return Error(sqlite3_errcode(db_));
    int rc = s.Bind(1, key).Bind(2, name).Bind(3, static_cast<int64_t>(type)).BindBlob(4, data).Step();
    if (rc != SQLITE_DONE)
        return Error(rc);
    return sqlite3_changes(db_) ? kSuccess : kKeyDeleted;
}

uint32_t RegistryStore::DeleteValue(int64_t key, std::string_view name)
{
    const CountedChange counted;
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    Statement s(*this, "DELETE FROM vals WHERE key=? AND name=?");
    if (!s.ok())
        return Error(sqlite3_errcode(db_));
    int rc = s.Bind(1, key).Bind(2, name).Step();
    if (rc != SQLITE_DONE)
        return Error(rc);
    if (sqlite3_changes(db_))
        return kSuccess;
    // Nothing to delete: either the value or the whole key is missing.
    const uint32_t exists = KeyExists(key);
    return exists ? exists : kFileNotFound;
}

uint32_t RegistryStore::EraseDeleted()
{
    std::lock_guard lock(mutex_);
    if (uint32_t error = Ready())
        return error;
    if (batchDepth_ > 0)
        return kSharingViolation;
    // TRUNCATE waits (within the busy timeout) for readers of older states,
    // writes every page back into the store file and cuts the log to
    // nothing, so no frame with the deleted data is left in it.
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return Error(rc);
}

uint32_t RegistryStore::BeginBatch()
{
    mutex_.lock();
    uint32_t error = Ready();
    if (!error && batchDepth_ == 0)
        if (int rc = Control("BEGIN IMMEDIATE"))
            error = Error(rc);
    if (error) {
        mutex_.unlock();
        return error;
    }
    ++batchDepth_;
    return kSuccess;
}

uint32_t RegistryStore::EndBatch(bool commit)
{
    uint32_t error = kSuccess;
    if (--batchDepth_ == 0) {
        const CountedChange counted;
        int rc = Control(commit ? "COMMIT" : "ROLLBACK");
        if (rc != SQLITE_OK) {
            error = Error(rc);
            Control("ROLLBACK");
        }
        if (!commit || rc != SQLITE_OK)
            ForgetPaths();
    }
    mutex_.unlock();
    return error;
}

}  // namespace machine::detail
