/*
 * Keeps the cache's records in an SQLite database: which package files and manifests are stored,
 * plus key-value metadata such as the active version. Open prepares the connection and tables and
 * checks the schema before anyone else can use the object. After that the public methods take
 * m_mutex, run short-lived statements and turn SQLite's result codes into a Status or a plain
 * value. Writes of several rows run in one transaction, so they take effect together or not at
 * all.
 */
#include "packages/device/CacheIndex.h"

#include <sqlite3.h>

#include <memory>

namespace Packages {
namespace {
// Owns one prepared statement and finalizes it on scope exit. A failed prepare leaves s null,
// which Step reports as SQLITE_ERROR, so callers need to test only Step. Parameters count from 1,
// columns from 0.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not live until Step.
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Bind(int i, int64_t v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    int Step() { return s ? sqlite3_step(s) : SQLITE_ERROR; }
    std::string Text(int col) {
        const unsigned char* t = sqlite3_column_text(s, col);
        // The length comes from SQLite, so text with an embedded zero byte is not cut short. A
        // NULL column gives an empty string.
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(s, col)))
                 : "";
    }
};
}  // namespace

Result<std::unique_ptr<CacheIndex>> CacheIndex::Open(const std::string& path) {
    using R = Result<std::unique_ptr<CacheIndex>>;
    // Owned from the start, so each failing return below also closes the connection through the
    // destructor. SQLite usually provides a handle even when opening fails, and the error text is
    // read from it.
    std::unique_ptr<CacheIndex> index(new CacheIndex());
    if (sqlite3_open_v2(path.c_str(), &index->m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        return R::Fail("cannot open cache index " + path + ": " +
                       (index->m_db ? sqlite3_errmsg(index->m_db) : "out of memory"));
    }
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(index->m_db, 5000);
    // WAL keeps the index consistent across a crash; a transaction lost with NORMAL sync only
    // loses a row whose file is re-verified at the next open.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                            "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                            "CREATE TABLE IF NOT EXISTS files(sha256 TEXT PRIMARY KEY, name TEXT NOT NULL, "
                            "size INTEGER NOT NULL)",
                            "CREATE TABLE IF NOT EXISTS manifests(sha256 TEXT PRIMARY KEY, version INTEGER "
                            "NOT NULL, name TEXT NOT NULL)"}) {
        if (Status s = index->Exec(sql); !s.ok) {
            return R::Fail("cache index " + path + ": " + s.error);
        }
    }
    // Needs the meta table created just above. A new database has no schema row and gets the
    // current number; a different number is refused, and no conversion is attempted.
    auto schema = index->GetMeta("schema");
    if (!schema) {
        if (Status s = index->SetMeta("schema", std::to_string(kSchemaVersion)); !s.ok) {
            return R::Fail(s.error);
        }
    } else if (*schema != std::to_string(kSchemaVersion)) {
        return R::Fail("cache index " + path + " has schema " + *schema + ", expected " +
                       std::to_string(kSchemaVersion));
    }
    return index;
}

CacheIndex::~CacheIndex() {
    // Closing a null handle does nothing, which covers an open that ran out of memory.
    sqlite3_close(m_db);
}

// Takes no lock: its callers hold m_mutex, or are still inside Open, where the object is not
// shared yet. Locking belongs to them because a transaction spans several calls.
Status CacheIndex::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string text = err ? err : "sqlite error";
        // SQLite allocated the message, so SQLite must free it, after the text has been copied.
        sqlite3_free(err);
        return Status::Failure(text);
    }
    return Status::Success();
}

bool CacheIndex::HasFile(const std::string& sha256) {
    std::lock_guard lock(m_mutex);
    Stmt st(m_db, "SELECT 1 FROM files WHERE sha256=?");
    // A failed query also gives false, the same answer as for an unknown file.
    return st.Bind(1, sha256).Step() == SQLITE_ROW;
}

Status CacheIndex::AddFile(const std::string& sha256, const std::string& name, uint64_t size) {
    std::lock_guard lock(m_mutex);
    Stmt st(m_db, "INSERT OR REPLACE INTO files(sha256,name,size) VALUES(?,?,?)");
    if (st.Bind(1, sha256).Bind(2, name).Bind(3, static_cast<int64_t>(size)).Step() != SQLITE_DONE) {
        return Status::Failure(std::string("cache index: ") + sqlite3_errmsg(m_db));
    }
    return Status::Success();
}

// Records a batch of files, all or none. An empty list commits an empty transaction and succeeds.
Status CacheIndex::AddFiles(const std::vector<std::tuple<std::string, std::string, uint64_t>>& files) {
    std::lock_guard lock(m_mutex);
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not
    // halfway through the rows.
    if (Status s = Exec("BEGIN IMMEDIATE"); !s.ok) {
        return s;
    }
    for (const auto& [sha, name, size] : files) {
        Stmt st(m_db, "INSERT OR REPLACE INTO files(sha256,name,size) VALUES(?,?,?)");
        if (st.Bind(1, sha).Bind(2, name).Bind(3, static_cast<int64_t>(size)).Step() != SQLITE_DONE) {
            // Copied before the rollback, which would replace the connection's last error message.
            std::string error = std::string("cache index: ") + sqlite3_errmsg(m_db);
            Exec("ROLLBACK");
            return Status::Failure(error);
        }
    }
    return Exec("COMMIT");
}

Status CacheIndex::RemoveFile(const std::string& sha256) {
    std::lock_guard lock(m_mutex);
    Stmt st(m_db, "DELETE FROM files WHERE sha256=?");
    // Deleting a hash that has no row also ends with SQLITE_DONE, so removing it twice succeeds.
    if (st.Bind(1, sha256).Step() != SQLITE_DONE) {
        return Status::Failure(sqlite3_errmsg(m_db));
    }
    return Status::Success();
}

std::unordered_set<std::string> CacheIndex::AllFiles() {
    std::lock_guard lock(m_mutex);
    std::unordered_set<std::string> out;
    Stmt st(m_db, "SELECT sha256 FROM files");
    while (st.Step() == SQLITE_ROW) {
        out.insert(st.Text(0));
    }
    return out;
}

Status CacheIndex::AddManifest(const std::string& sha256, int32_t version, const std::string& name) {
    std::lock_guard lock(m_mutex);
    Stmt st(m_db, "INSERT OR REPLACE INTO manifests(sha256,version,name) VALUES(?,?,?)");
    if (st.Bind(1, sha256).Bind(2, int64_t{version}).Bind(3, name).Step() != SQLITE_DONE) {
        return Status::Failure(std::string("cache index: ") + sqlite3_errmsg(m_db));
    }
    return Status::Success();
}

Status CacheIndex::RemoveManifest(const std::string& sha256) {
    std::lock_guard lock(m_mutex);
    Stmt st(m_db, "DELETE FROM manifests WHERE sha256=?");
    if (st.Bind(1, sha256).Step() != SQLITE_DONE) {
        return Status::Failure(sqlite3_errmsg(m_db));
    }
    return Status::Success();
}

std::vector<std::string> CacheIndex::AllManifests() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    Stmt st(m_db, "SELECT sha256 FROM manifests");
    while (st.Step() == SQLITE_ROW) {
        out.push_back(st.Text(0));
    }
    return out;
}

// Tells only that a row exists; UpdateManifest still reads and hashes the file before using it.
bool CacheIndex::HasManifest(const std::string& sha256) {
    std::lock_guard lock(m_mutex);
    Stmt st(m_db, "SELECT 1 FROM manifests WHERE sha256=?");
    return st.Bind(1, sha256).Step() == SQLITE_ROW;
}

// Returns nullopt when the key has no row, which Open uses to recognise a new database; a stored
// empty value comes back as an empty string.
std::optional<std::string> CacheIndex::GetMeta(const std::string& key) {
    std::lock_guard lock(m_mutex);
    Stmt st(m_db, "SELECT value FROM meta WHERE key=?");
    if (st.Bind(1, key).Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return st.Text(0);
}

Status CacheIndex::SetMeta(const std::string& key, const std::string& value) {
    // Takes no lock here because SetMetas takes it.
    return SetMetas({{key, value}});
}

// Writes all pairs in one transaction; Activate depends on this to keep the active hash and
// version in step. If a key appears twice, the later value wins.
Status CacheIndex::SetMetas(const std::vector<std::pair<std::string, std::string>>& values) {
    std::lock_guard lock(m_mutex);
    if (Status s = Exec("BEGIN IMMEDIATE"); !s.ok) {
        return s;
    }
    for (const auto& [k, v] : values) {
        Stmt st(m_db, "INSERT OR REPLACE INTO meta(key,value) VALUES(?,?)");
        if (st.Bind(1, k).Bind(2, v).Step() != SQLITE_DONE) {
            std::string error = std::string("cache index: ") + sqlite3_errmsg(m_db);
            Exec("ROLLBACK");
            return Status::Failure(error);
        }
    }
    return Exec("COMMIT");
}

}  // namespace Packages
