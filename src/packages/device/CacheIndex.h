#pragma once
// CacheIndex: the SQLite record of what the device cache holds.
//
//   files(sha256 PRIMARY KEY, name, size)        package files committed under files/<sha256>
//   manifests(sha256 PRIMARY KEY, version, name) manifests stored under manifests/<sha256>
//   meta(key PRIMARY KEY, value)                 "schema", "active_manifest", "active_version",
//                                                "trusted_version"
//
// A row is written only after its file has been renamed into place, so a row always names a
// verified file; a file without a row (the process died in between) is re-verified when the
// cache opens. Threads: one connection in serialized mode behind a mutex; the download commit
// thread and the main thread both use it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "packages/Result.h"

struct sqlite3;

namespace Packages {

class CacheIndex {
public:
    static constexpr int kSchemaVersion = 1;
    static Result<std::unique_ptr<CacheIndex>> Open(const std::string& path);
    ~CacheIndex();

    bool HasFile(const std::string& sha256);
    Status AddFile(const std::string& sha256, const std::string& name, uint64_t size);
    // Records many files in one transaction: (sha256, name, size).
    Status AddFiles(const std::vector<std::tuple<std::string, std::string, uint64_t>>& files);
    Status RemoveFile(const std::string& sha256);
    std::unordered_set<std::string> AllFiles();

    Status AddManifest(const std::string& sha256, int32_t version, const std::string& name);
    Status RemoveManifest(const std::string& sha256);
    std::vector<std::string> AllManifests();
    bool HasManifest(const std::string& sha256);

    std::optional<std::string> GetMeta(const std::string& key);
    Status SetMeta(const std::string& key, const std::string& value);
    // Sets several keys in one transaction (activation must switch version and manifest together).
    Status SetMetas(const std::vector<std::pair<std::string, std::string>>& values);

    // Runs a statement on the index (tests that make the index refuse a change).
    Status ExecForTests(const char* sql) { return Exec(sql); }

private:
    CacheIndex() = default;
    Status Exec(const char* sql);
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};

}  // namespace Packages
