#include "content/ConfigManager.h"

#include <map>
#include <stdexcept>

#include "content/AssetsManager.h"
#include "core/Logger.h"
#include "engine/ServiceState.h"
#include "engine/TextAsset.h"

namespace Core {

namespace {

struct ConfigState {
    std::unordered_map<std::string, std::unique_ptr<ConfigManager::Table>> cfgTableDic;
};
Engine::ServiceState<ConfigState> s_state;

std::map<std::string, ConfigRowType, std::less<>>& RowTypes() {
    static std::map<std::string, ConfigRowType, std::less<>> types;
    return types;
}

}  // namespace

ConfigObject ConfigManager::ConfigInfo::GetCfg(const ConfigRowType& type) {
    if (cfg) return cfg;
    if (!json) return {};
    try {
        cfg = type.Convert(*json);
        json.reset();
        return cfg;
    } catch (const std::exception& e) {
        Logger::LogError(std::string("config row of ") + type.Name() + " does not convert: " + e.what());
        Logger::LogError(std::string(*json));
        return {};
    }
}

ConfigManager::ConfigInfo* ConfigManager::Table::Find(std::string_view key) {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &rows[it->second].second;
}

void ConfigManager::ParseTable(Rows& rows, std::shared_ptr<const std::string> text, const std::string& tableName) {
    rows.text = std::move(text);
    const std::string_view all(*rows.text);
    rows.rows.reserve(all.size() / 64);
    rows.index.reserve(all.size() / 64);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view record = all.substr(start, end - start);
        start = end + 1;
        if (record.empty()) continue;
        const std::size_t eq = record.find('=');
        if (eq == std::string_view::npos)
            throw std::runtime_error("config table " + tableName + ": a record has no '=': " + std::string(record));
        const std::string_view key = record.substr(0, eq);
        const auto [it, added] = rows.index.try_emplace(key, static_cast<std::uint32_t>(rows.rows.size()));
        if (!added) {
            Logger::LogWarning("配置存在相同的id id:" + std::string(key) + " tableName:" + tableName);
            continue;
        }
        ConfigInfo info;
        info.json = record.substr(eq + 1);
        rows.rows.emplace_back(key, std::move(info));
    }
}

void ConfigManager::CacheTable(Rows& rows, const std::string& tableName) {
    const std::string location = "TextAsset/Config/" + tableName;
    auto asset = AssetsManager::Load<Engine::TextAsset>(location);
    if (!asset) {
        AssetsManager::Unload(location, false);
        throw std::runtime_error("config table " + tableName + " not found at " + location);
    }
    auto text = std::make_shared<const std::string>(asset->bytes.begin(), asset->bytes.end());
    asset.reset();
    AssetsManager::Unload(location, false);
    ParseTable(rows, std::move(text), tableName);
}

ConfigManager::Rows& ConfigManager::TryGetTable(const std::string& tableName) {
    auto& tables = s_state.Get().cfgTableDic;
    if (auto it = tables.find(tableName); it != tables.end()) return *it->second;
    auto rows = std::make_unique<Table>();
    CacheTable(*rows, tableName);
    return *(s_state.Get().cfgTableDic[tableName] = std::move(rows));
}

ConfigObject ConfigManager::GetCfg(const std::string& id, const ConfigRowType& type, bool isTips) {
    Table& table = TryGetTable(type.Name());
    if (ConfigInfo* info = table.Find(id)) return info->GetCfg(type);
    if (isTips) Logger::LogWarning("没有找到配置数据: " + type.Name() + "  " + id);
    return {};
}

ConfigObject ConfigManager::GetCfg(std::int32_t id, const ConfigRowType& type, bool isTips) {
    return GetCfg(std::to_string(id), type, isTips);
}

ConfigObject ConfigManager::GetCfg(const std::string& id, const std::string& subKey, const ConfigRowType& type) {
    return GetCfg(id + "_" + subKey, type, true);
}

ConfigObject ConfigManager::GetCfg(std::int32_t id, std::int32_t subKey, const ConfigRowType& type) {
    return GetCfg(std::to_string(id), std::to_string(subKey), type);
}

void ConfigManager::GetCfgGroup(const std::function<void(const ConfigObject&)>& onAddList,
                                const ConfigRowType& type) {
    if (!onAddList) return;
    Table& table = TryGetTable(type.Name());
    for (auto& [key, info] : table.rows)
        onAddList(info.GetCfg(type));
}

std::int32_t ConfigManager::GetCfgCount(const ConfigRowType& type) {
    return static_cast<std::int32_t>(TryGetTable(type.Name()).rows.size());
}

void ConfigManager::RegisterRowType(const ConfigRowType& type) {
    RowTypes().insert_or_assign(type.Name(), type);
}

const ConfigRowType* ConfigManager::FindRowType(std::string_view name) {
    auto& types = RowTypes();
    auto it = types.find(name);
    return it == types.end() ? nullptr : &it->second;
}

}  // namespace Core
