/*
 * Serves config rows by key: it indexes a table's text on first use and turns single rows into
 * objects on demand. A lookup runs from GetCfg to TryGetTable, which has CacheTable load the asset
 * and ParseTable split it, then through Find to ConfigInfo::GetCfg for the conversion. Loaded
 * tables live in the engine service state, while registered row types live in a function-local
 * static outside it. Keys and unconverted JSON are views into the asset's bytes, so a table's
 * owner must live as long as its rows.
 */
#include "content/ConfigManager.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "content/AssetsManager.h"
#include "core/Logger.h"
#include "engine/ServiceState.h"
#include "engine/TextAsset.h"

namespace Core {

namespace {

struct ConfigState {
    // Held by pointer, so a reference from TryGetTable stays good when another table is added.
    std::unordered_map<std::string, std::unique_ptr<ConfigManager::Table>> cfgTableDic;
};
Engine::ServiceState<ConfigState> s_state;

// Built on the first call, so registration does not depend on static initialisation order. The
// transparent comparator lets FindRowType search with a string_view without making a string.
std::map<std::string, ConfigRowType, std::less<>>& RowTypes() {
    static std::map<std::string, ConfigRowType, std::less<>> types;
    return types;
}

}  // namespace

// The type matters only until a conversion succeeds; after that the kept object is returned
// whatever type is passed.
ConfigObject ConfigManager::ConfigInfo::GetCfg(const ConfigRowType& type) {
    if (cfg) {
        return cfg;
    }
    // Reached when the converter returned a null object without throwing: the text is gone and
    // nothing was made, so the row stays empty.
    if (!json) {
        return {};
    }
    try {
        cfg = type.Convert(*json);
        // Dropped only after Convert has returned, so that a throw leaves the text for the log
        // below and for the next attempt.
        json.reset();
        return cfg;
    } catch (const std::exception& e) {
        Logger::LogError(std::string("config row of ") + type.Name() + " does not convert: " + e.what());
        Logger::LogError(std::string(*json));
        return {};
    }
}

namespace {
std::uint32_t HashKey(std::string_view key) {
    const std::size_t h = std::hash<std::string_view>{}(key);
    // Folds the upper half into the lower, so that all 64 bits influence the slot and the stored
    // hash.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// A slot holds the key's hash in its high half and the row number + 1 in its low half (0:
// empty), so a probe compares hashes without touching the rows.
constexpr std::uint64_t Entry(std::uint32_t hash, std::size_t row) {
    // Row 0 with hash 5 becomes 0x0000000500000001. The + 1 keeps an entry nonzero even when hash
    // and row are both 0.
    return (std::uint64_t{hash} << 32) | static_cast<std::uint32_t>(row + 1);
}
constexpr std::uint32_t EntryHash(std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry >> 32);
}
constexpr std::size_t EntryRow(std::uint64_t entry) {
    // Valid for nonzero entries only; an empty slot would wrap to a huge row number.
    return static_cast<std::uint32_t>(entry) - std::size_t{1};
}

// The number of line breaks: bytes compared in blocks whose counts fit a byte, which the
// compiler vectorises (std::count widens every comparison to a 64-bit sum).
std::size_t CountLineBreaks(std::string_view text) {
    // 4080 bytes give each of the 16 lanes 255 comparisons, so a lane cannot pass 255 even if
    // every byte is a line break.
    constexpr std::size_t kBlock = std::size_t{255} * 16;
    std::size_t total = 0;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const std::size_t n = std::min(left, kBlock);
        std::uint8_t lanes[16] = {};
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            for (std::size_t k = 0; k < 16; ++k) {
                lanes[k] = static_cast<std::uint8_t>(lanes[k] + (p[i + k] == '\n' ? 1 : 0));
            }
        }
        // Does work only in the last block, as full blocks are a multiple of 16.
        for (; i < n; ++i) {
            total += p[i] == '\n' ? 1 : 0;
        }
        for (const std::uint8_t lane : lanes) {
            total += lane;
        }
        p += n;
        left -= n;
    }
    return total;
}
}  // namespace

// Returns the slot that holds the key or the empty slot where it belongs. The mask needs a
// nonempty, power-of-two table, and the loop ends only because Add and Reserve keep at least half
// the slots empty. With 16 slots, hash 47 starts at slot 15 and wraps to 0 if that is taken by
// another key.
std::size_t ConfigManager::Table::Slot(std::string_view key, std::uint32_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t entry = m_slots[i];
        if (entry == 0) {
            return i;
        }
        if (EntryHash(entry) == hash && rows[EntryRow(entry)].first == key) {
            return i;
        }
    }
}

// Places the entries again from their stored hashes without reading any key; the keys are already
// distinct, so the first empty slot will do. slotCount must be a power of two larger than the
// number of entries.
void ConfigManager::Table::Rehash(std::size_t slotCount) {
    std::vector<std::uint64_t> old(slotCount, 0);
    old.swap(m_slots);
    const std::size_t mask = slotCount - 1;
    for (const std::uint64_t entry : old) {
        if (entry == 0) {
            continue;
        }
        std::size_t i = EntryHash(entry) & mask;
        while (m_slots[i] != 0) {
            i = (i + 1) & mask;
        }
        m_slots[i] = entry;
    }
}

void ConfigManager::Table::Reserve(std::size_t count) {
    rows.reserve(count);
    std::size_t slots = 16;
    // Two slots per row: 1000 rows ask for 2000 and get 2048. Add then reaches the reserved count
    // without rehashing.
    while (slots < count * 2) {
        slots *= 2;
    }
    if (slots > m_slots.size()) {
        Rehash(slots);
    }
}

// The pointer leads into the rows vector, so a later Add that grows the vector invalidates it.
ConfigManager::ConfigInfo* ConfigManager::Table::Find(std::string_view key) {
    if (m_slots.empty()) {
        return nullptr;
    }
    const std::uint64_t entry = m_slots[Slot(key, HashKey(key))];
    return entry == 0 ? nullptr : &rows[EntryRow(entry)].second;
}

std::uint32_t ConfigManager::Table::Hash(std::string_view key) {
    return HashKey(key);
}

bool ConfigManager::Table::Add(std::string_view key, std::string_view json) {
    return Add(key, json, HashKey(key));
}

bool ConfigManager::Table::Add(std::string_view key, std::string_view json, std::uint32_t hash) {
    // Growth comes before the probe because Rehash moves entries and would make a found slot
    // stale. 16 slots take 8 rows; the ninth (18 > 16) doubles them.
    if ((rows.size() + 1) * 2 > m_slots.size()) {
        Rehash(std::max<std::size_t>(16, m_slots.size() * 2));
    }
    const std::size_t slot = Slot(key, hash);
    if (m_slots[slot] != 0) {
        return false;
    }
    rows.emplace_back(key, ConfigInfo{json, {}});
    // Written after the row exists, so an exception from emplace_back leaves no entry pointing at
    // a missing row.
    m_slots[slot] = Entry(hash, rows.size() - 1);
    return true;
}

void ConfigManager::ParseTable(Rows& rows, std::shared_ptr<const void> owner, std::string_view text,
                               const std::string& tableName) {
    rows.owner = std::move(owner);
    rows.text = text;
    // The + 1 covers a last record without a line break: "a=1\nb=2" has one break but two records.
    // Sizing the index now also keeps prefetched slots in place, since no rehash follows.
    rows.Reserve(CountLineBreaks(text) + 1);
    // Records are added a few behind the split: each key's slot is prefetched when its record is
    // found, so the random reads of the index overlap with splitting the following records.
    constexpr std::size_t kAhead = 16;
    std::string_view keys[kAhead];
    std::string_view jsons[kAhead];
    std::uint32_t hashes[kAhead];
    std::size_t queued = 0;  // records found
    std::size_t added = 0;   // records added (in file order)
    // Adds the oldest queued record. The arrays form a ring, with queued and added as running
    // counts, so at most 16 records may be waiting.
    const auto addOne = [&] {
        const std::size_t i = added++ % kAhead;
        if (!rows.Add(keys[i], jsons[i], hashes[i])) {
            Logger::LogWarning("配置存在相同的id id:" + std::string(keys[i]) + " tableName:" + tableName);
        }
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view record = text.substr(start, end - start);
        // After an unterminated last record this is one past the text's size, which ends the loop.
        start = end + 1;
        if (record.empty()) {
            continue;
        }
        // Only the first '=' separates, so the JSON may contain more: 7={"a":"x=y"} has the key 7.
        const std::size_t eq = record.find('=');
        if (eq == std::string_view::npos) {
            throw std::runtime_error("config table " + tableName +
                                     ": a record has no '=': " + std::string(record));
        }
        // The ring is full: the oldest record must go in before its cell is reused. Record 16
        // takes the cell of record 0.
        if (queued - added == kAhead) {
            addOne();
        }
        const std::string_view key = record.substr(0, eq);
        const std::uint32_t hash = Table::Hash(key);
        rows.Prefetch(hash);
        const std::size_t i = queued++ % kAhead;
        keys[i] = key;
        jsons[i] = record.substr(eq + 1);
        hashes[i] = hash;
    }
    // Up to 16 records are still waiting when the text ends.
    while (added < queued) {
        addOne();
    }
}

void ConfigManager::CacheTable(Rows& rows, const std::string& tableName) {
    const std::string location = "TextAsset/Config/" + tableName;
    auto asset = AssetsManager::Load<Engine::TextAsset>(location);
    if (!asset) {
        // Load stores a handle even when nothing was found, so the failed load needs its Unload
        // too.
        AssetsManager::Unload(location, false);
        throw std::runtime_error("config table " + tableName + " not found at " + location);
    }
    // The rows point into the asset's bytes, which this table keeps; the package system's
    // handle is released at once, so nothing but the text stays in memory.
    const std::string_view text(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size());
    AssetsManager::Unload(location, false);
    ParseTable(rows, std::shared_ptr<const void>(asset), text, tableName);
}

ConfigManager::Rows& ConfigManager::TryGetTable(const std::string& tableName) {
    auto& tables = s_state.Get().cfgTableDic;
    if (auto it = tables.find(tableName); it != tables.end()) {
        return *it->second;
    }
    // Filled outside the map and stored only on success, so a throw discards a half-read table and
    // the next request starts afresh.
    auto rows = std::make_unique<Table>();
    CacheTable(*rows, tableName);
    return *(s_state.Get().cfgTableDic[tableName] = std::move(rows));
}

ConfigObject ConfigManager::GetCfg(const std::string& id, const ConfigRowType& type, bool isTips) {
    Table& table = TryGetTable(type.Name());
    if (ConfigInfo* info = table.Find(id)) {
        return info->GetCfg(type);
    }
    // isTips controls only this warning; a missing table throws either way.
    if (isTips) {
        Logger::LogWarning("没有找到配置数据: " + type.Name() + "  " + id);
    }
    return {};
}

ConfigObject ConfigManager::GetCfg(std::int32_t id, const ConfigRowType& type, bool isTips) {
    return GetCfg(std::to_string(id), type, isTips);
}

ConfigObject ConfigManager::GetCfg(const std::string& id, const std::string& subKey,
                                   const ConfigRowType& type) {
    // Two-part keys are joined in the file's form: 3 and 2 look up "3_2".
    return GetCfg(id + "_" + subKey, type, true);
}

ConfigObject ConfigManager::GetCfg(std::int32_t id, std::int32_t subKey, const ConfigRowType& type) {
    return GetCfg(std::to_string(id), std::to_string(subKey), type);
}

void ConfigManager::GetCfgGroup(const std::function<void(const ConfigObject&)>& onAddList,
                                const ConfigRowType& type) {
    // Returns before the table is read, so without a callback a missing table does not throw.
    if (!onAddList) {
        return;
    }
    Table& table = TryGetTable(type.Name());
    for (auto& [key, info] : table.rows) {
        // Converts every row not yet converted. A row that fails is still passed on, as an empty
        // object.
        onAddList(info.GetCfg(type));
    }
}

std::int32_t ConfigManager::GetCfgCount(const ConfigRowType& type) {
    return static_cast<std::int32_t>(TryGetTable(type.Name()).rows.size());
}

void ConfigManager::RegisterRowType(const ConfigRowType& type) {
    // Registering a name again assigns over the stored copy, so pointers from FindRowType stay
    // valid and see the new descriptor.
    RowTypes().insert_or_assign(type.Name(), type);
}

const ConfigRowType* ConfigManager::FindRowType(std::string_view name) {
    auto& types = RowTypes();
    auto it = types.find(name);
    return it == types.end() ? nullptr : &it->second;
}

}  // namespace Core
