#pragma once
// ConfigManager: the game's read-only data tables, one text asset per row type at
// "TextAsset/Config/" + the row type's simple name. A record per line: key "=" JSON text.
//
//   const auto& hero = Core::ConfigRowType::Native<Hero>("Hero");
//   auto row = Core::ConfigManager::GetCfg(1001, hero, true).As<Hero>();
//   Core::ConfigManager::GetCfgGroup([](const Core::ConfigObject& r) {...}, hero);
//
// A table is read on its first use (loaded, split at "\n" with empty records dropped, indexed
// by key; the asset is released at once) and kept for the process. Rows stay as JSON text
// until asked for; a row is converted on its first use and the object is kept (the first
// request's type fixes it). A duplicate key keeps the first record and logs a warning. A table
// that is missing or holds a record without "=" throws std::runtime_error to the caller and
// nothing is cached. A row whose JSON does not fit logs the error and the text and gives an
// empty object; the next request tries again. Main thread; state resets with the engine.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/ConfigRowType.h"

namespace Core {

class ConfigManager {
public:
    class ConfigInfo {
    public:
        std::optional<std::string_view> json;  // until converted (points into the table's text)
        ConfigObject cfg;                      // kept once made
        ConfigObject GetCfg(const ConfigRowType& type);
    };

    // One table: rows by key in file order (duplicates excluded), over the table's text. The
    // index is a flat open-addressing table (the key's hash and row number + 1 per slot, 0
    // empty): a 100,000-row table is indexed without a node allocation per row, and a probe
    // reads a row only when the hashes match.
    struct Table {
        std::shared_ptr<const void> owner;  // keeps the table's text alive (the text asset's bytes)
        std::string_view text;
        std::vector<std::pair<std::string_view, ConfigInfo>> rows;
        ConfigInfo* Find(std::string_view key);
        // Adds a row unless the key is there; false when it was.
        bool Add(std::string_view key, std::string_view json);
        // The same with the key's hash (Hash) computed already.
        bool Add(std::string_view key, std::string_view json, std::uint32_t hash);
        static std::uint32_t Hash(std::string_view key);
        // Starts fetching the index slot of a hash into the cache (a hint; no effect on content).
        void Prefetch(std::uint32_t hash) const {
            if (!m_slots.empty()) {
                __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
            }
        }
        void Reserve(std::size_t count);

    private:
        std::size_t Slot(std::string_view key, std::uint32_t hash) const;
        void Rehash(std::size_t slotCount);
        std::vector<std::uint64_t> m_slots;
    };
    using Rows = Table;

    static ConfigObject GetCfg(std::int32_t id, const ConfigRowType& type, bool isTips);
    static ConfigObject GetCfg(const std::string& id, const ConfigRowType& type, bool isTips);
    static ConfigObject GetCfg(std::int32_t id, std::int32_t subKey, const ConfigRowType& type);
    static ConfigObject GetCfg(const std::string& id, const std::string& subKey, const ConfigRowType& type);
    static void GetCfgGroup(const std::function<void(const ConfigObject&)>& onAddList,
                            const ConfigRowType& type);
    static std::int32_t GetCfgCount(const ConfigRowType& type);

    // The table's rows, reading it first if needed (throws as described above).
    static Rows& TryGetTable(const std::string& tableName);
    // Reads the table's asset into rows (throws as described above).
    static void CacheTable(Rows& rows, const std::string& tableName);
    // Splits and indexes a table's text (the part of CacheTable after the load).
    // owner keeps text alive for as long as the rows exist.
    static void ParseTable(Rows& rows, std::shared_ptr<const void> owner, std::string_view text,
                           const std::string& tableName);

    // Row types by name (a copy is kept), for bindings that only know a name.
    static void RegisterRowType(const ConfigRowType& type);
    static const ConfigRowType* FindRowType(std::string_view name);
};

}  // namespace Core
