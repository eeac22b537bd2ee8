#pragma once
// PlayerPrefs: the key/value preference store, one SQLite file "prefs.sqlite3" in the
// persistent data folder. Every Set is its own transaction: a process killed in the middle of
// writes leaves each key with its old or its new value. A value read with another type than
// it was stored with reads as the default. Main thread only. A store that cannot be opened is
// logged once and then behaves as an empty, read-only store.
#include <string>

namespace Engine {
class PlayerPrefs {
public:
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Save();  // writes are already durable; kept for callers that expect it
    static std::string FilePath();
};
}  // namespace Engine
