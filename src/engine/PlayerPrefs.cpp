/*
 * Stores typed preferences as rows of one SQLite table. The getters and setters go through the
 * Read and Write templates, which get their connection from Db(). That function opens the file on
 * first use and remembers a failure, so each caller has to handle a null connection. Every row
 * carries a type tag next to its value, and a read succeeds only if the tag matches.
 */
#include "engine/PlayerPrefs.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/ServiceState.h"

namespace Engine {

namespace {
// These numbers are written to the type column, so changing one would make values in existing
// files unreadable.
enum StoredType { kInt = 1, kFloat = 2, kString = 3 };

struct PrefsState {
    sqlite3* db = nullptr;
    // Set after a failed open or setup, so that Db() doesn't try again and log the same error on
    // each access.
    bool failed = false;
    ~PrefsState() {
        if (db) sqlite3_close(db);
    }
};
ServiceState<PrefsState> s_prefs;

// Owns one prepared statement and finalizes it at the end of the scope. If preparing fails, the
// pointer stays null and the bool test is false; finalizing null does nothing.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Returns the shared connection, opening it on the first call, or null once opening has failed.
sqlite3* Db() {
    auto& s = s_prefs.Get();
    if (s.db || s.failed) return s.db;
    const std::string path = PlayerPrefs::FilePath();
    std::error_code ec;
    // The error code is ignored here because a folder that couldn't be created makes the open
    // below fail, and that is logged.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        Debug::LogError("PlayerPrefs: cannot open " + path + ": " +
                        (s.db ? sqlite3_errmsg(s.db) : "out of memory"));
        // SQLite usually hands back a handle even when opening fails. It carries the error message
        // and must still be closed, so the message is read first.
        sqlite3_close(s.db);
        s.db = nullptr;
        s.failed = true;
        return nullptr;
    }
    // Waits up to 2000 ms for another connection's lock before a statement gives up as busy.
    sqlite3_busy_timeout(s.db, 2000);
    char* error = nullptr;
    // With WAL, FULL makes SQLite sync the log at each commit, so a finished write survives a
    // power loss. The value column has no declared type and therefore keeps integers,
    // floating-point numbers and text as they were bound.
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);";
    if (sqlite3_exec(s.db, setup, nullptr, nullptr, &error) != SQLITE_OK) {
        Debug::LogError(std::string("PlayerPrefs: cannot prepare the store: ") + (error ? error : ""));
        sqlite3_free(error);
        sqlite3_close(s.db);
        s.db = nullptr;
        s.failed = true;
    }
    return s.db;
}

// Reads the stored value of key when it has the wanted type.
template <class T>
std::optional<T> Read(const std::string& key, StoredType wanted) {
    sqlite3* db = Db();
    if (!db) return std::nullopt;
    Statement stmt(db, "SELECT type, value FROM prefs WHERE key = ?1");
    if (!stmt) return std::nullopt;
    sqlite3_bind_text(stmt.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // A missing key and a key stored with another type both end as nullopt, which the getters turn
    // into the caller's default. No conversion is tried: after SetInt("a", 5), GetFloat("a") gives
    // its default.
    if (sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_int(stmt.get(), 0) != wanted)
        return std::nullopt;
    if constexpr (std::is_same_v<T, int>) return sqlite3_column_int(stmt.get(), 1);
    if constexpr (std::is_same_v<T, float>) return static_cast<float>(sqlite3_column_double(stmt.get(), 1));
    if constexpr (std::is_same_v<T, std::string>) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
        // The length comes from SQLite and not from a terminator. It is asked for after the text
        // call, so it counts the bytes of that UTF-8 text.
        return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 1)));
    }
}

// Inserts the row or overwrites the existing one. Type and value change in the same statement, so
// a key can switch type without a moment where the two disagree. The bind callback must fill
// parameter 3.
template <class Bind>
void Write(const std::string& key, StoredType type, Bind&& bind) {
    sqlite3* db = Db();
    if (!db) return;
    Statement stmt(db,
                   "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                   "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    if (!stmt) return;
    sqlite3_bind_text(stmt.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt.get(), 2, type);
    bind(stmt.get());
    if (sqlite3_step(stmt.get()) != SQLITE_DONE)
        Debug::LogError("PlayerPrefs: cannot store '" + key + "': " + sqlite3_errmsg(db));
}
}  // namespace

std::string PlayerPrefs::FilePath() {
    return Application::persistentDataPath() + "/prefs.sqlite3";
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    return Read<int>(key, kInt).value_or(defaultValue);
}
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    return Read<float>(key, kFloat).value_or(defaultValue);
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Read<std::string>(key, kString).value_or(defaultValue);
}
void PlayerPrefs::SetInt(const std::string& key, int value) {
    Write(key, kInt, [value](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value); });
}
void PlayerPrefs::SetFloat(const std::string& key, float value) {
    // SQLite stores floating-point values as doubles. Widening a float is exact, so narrowing it
    // in Read gives the same number back.
    Write(key, kFloat, [value](sqlite3_stmt* s) { sqlite3_bind_double(s, 3, value); });
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Write(key, kString, [&value](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}
// Ignores the stored type, so this can be true for a key whose GetInt still returns the default.
bool PlayerPrefs::HasKey(const std::string& key) {
    sqlite3* db = Db();
    if (!db) return false;
    Statement stmt(db, "SELECT 1 FROM prefs WHERE key = ?1");
    sqlite3_bind_text(stmt.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return sqlite3_step(stmt.get()) == SQLITE_ROW;
}
void PlayerPrefs::DeleteKey(const std::string& key) {
    sqlite3* db = Db();
    if (!db) return;
    Statement stmt(db, "DELETE FROM prefs WHERE key = ?1");
    sqlite3_bind_text(stmt.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(stmt.get());
}
void PlayerPrefs::DeleteAll() {
    if (sqlite3* db = Db()) sqlite3_exec(db, "DELETE FROM prefs", nullptr, nullptr, nullptr);
}
void PlayerPrefs::Save() {}

}  // namespace Engine
