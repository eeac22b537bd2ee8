// Config tables read through the asset manager from a development-mode content folder.
#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/AssetsManager.h"
#include "content/ConfigManager.h"
#include "content/ScriptBindings.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"

namespace {
using Core::ConfigManager;
using Core::ConfigRowType;

struct Hero {
    int id = 0;
    std::string name;
};
// at() throws when a field is absent and get_to() when it has the wrong type. The row "bad" relies
// on this: its id is a string, so its conversion fails.
void from_json(const nlohmann::json& j, Hero& h) {
    j.at("id").get_to(h.id);
    j.at("name").get_to(h.name);
}
struct Item {
    int price = 0;
};
void from_json(const nlohmann::json& j, Item& i) {
    j.at("price").get_to(i.price);
}

// A second descriptor for the same table: the first request fixes the row's type.
const ConfigRowType& HeroAsItem() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The converter hides the row's type behind shared_ptr<void>, and the type index beside
    // it records what the pointer really holds.
    static const ConfigRowType type("Hero", std::type_index(typeid(Item)), [](std::string_view json) {
        return std::static_pointer_cast<void>(
            std::make_shared<Item>(nlohmann::json::parse(json).get<Item>()));
    });
    return type;
}

// Writes a "Hero" table into its own project folder and starts the package system on it, so tests
// can change tables without touching the sample content.
class ConfigManagerTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ContentTest::StartLogger();
        m_root = DataDir() / "project";
        // Each line is a key, the first "=" and a JSON text, so a later "=" belongs to the value,
        // as in "mage = wise". The table must be written before the package system starts, or the
        // file would not be listed.
        Table("Hero",
              "1001={\"id\":1001,\"name\":\"knight\"}\n"
              "1002={\"id\":1002,\"name\":\"mage = wise\"}\r\n"  // a carriage return is JSON white space
              "1001={\"id\":9,\"name\":\"duplicate\"}\n"
              "\n"
              "1001_2={\"id\":10012,\"name\":\"sub\"}\n"
              "bad={\"id\":\"not a number\",\"name\":\"x\"}\n");
        ASSERT_TRUE(ContentTest::InitDevelopment(m_root));
    }
    // The file name becomes the last part of the asset location: "Hero" is read as
    // TextAsset/Config/Hero.
    void Table(const std::string& name, const std::string& text) {
        ContentTest::WriteFile(m_root / "Assets/Bundles/TextAsset/Config" / (name + ".txt"), text);
    }
    // Development mode lists the folder when it starts: start it again after a change.
    void Republish() {
        Packages::PackageSystem::Shutdown();
        ASSERT_TRUE(ContentTest::InitDevelopment(m_root));
    }
    const ConfigRowType& hero = ConfigRowType::Native<Hero>("Hero");
    std::filesystem::path m_root;
};

TEST_F(ConfigManagerTest, RowsAreIndexedOnceAndConvertedOnFirstUse) {
    // The key may be a number or a string. For 1001 the first record wins, so the later one with
    // id 9 is dropped with a warning.
    auto knight = ConfigManager::GetCfg(1001, hero, true).As<Hero>();
    ASSERT_TRUE(knight);
    EXPECT_EQ(knight->name, "knight");
    EXPECT_EQ(Log().Count("配置存在相同的id id:1001 tableName:Hero"), 1);
    // Six lines give four rows, as the blank line and the duplicate do not count. "bad" does,
    // because rows are split without being converted.
    EXPECT_EQ(ConfigManager::GetCfgCount(hero), 4);  // 1001, 1002, 1001_2, bad
    EXPECT_EQ(ConfigManager::GetCfg("1002", hero, true).As<Hero>()->name, "mage = wise");
    // Kept: the same object again, and no second read of the table.
    EXPECT_EQ(ConfigManager::GetCfg(1001, hero, true).As<Hero>(), knight);
    EXPECT_EQ(Log().Count("配置存在相同的id id:1001 tableName:Hero"), 1);
    // The table's asset is released after the split.
    EXPECT_EQ(Core::AssetsManager::LoadedAssets().count("TextAsset/Config/Hero"), 0u);
}

TEST_F(ConfigManagerTest, MissingRowsWarnByTheirForms) {
    struct Case {
        std::function<Core::ConfigObject()> get;
        const char* warning;  // null: no warning
    };
    // An id and a sub-id are joined with an underscore, so 1001 and 3 look up "1001_3". Passing
    // false as the last argument turns the warning off for a row that may be absent.
    const std::vector<Case> cases = {
        {[&] { return ConfigManager::GetCfg("7", hero, true); }, "没有找到配置数据: Hero  7"},
        {[&] { return ConfigManager::GetCfg("8", hero, false); }, nullptr},
        {[&] { return ConfigManager::GetCfg(1001, 3, hero); }, "没有找到配置数据: Hero  1001_3"},
        {[&] { return ConfigManager::GetCfg("1001", "4", hero); }, "没有找到配置数据: Hero  1001_4"},
    };
    for (const auto& c : cases) {
        const int warnings = Log().CountType(Engine::LogType::Warning);
        EXPECT_FALSE(c.get());
        if (c.warning) {
            EXPECT_TRUE(Log().Contains(c.warning)) << c.warning;
        }
        // Only the first read of the table adds the duplicate warning.
        EXPECT_LE(Log().CountType(Engine::LogType::Warning) - warnings, c.warning ? 2 : 1);
    }
    EXPECT_FALSE(Log().Contains("没有找到配置数据: Hero  8"));
    EXPECT_EQ(ConfigManager::GetCfg(1001, 2, hero).As<Hero>()->id, 10012);
}

TEST_F(ConfigManagerTest, TheFirstTypeFixesTheObjectAndFailuresRetry) {
    auto asHero = ConfigManager::GetCfg(1002, hero, true);
    // The row was already converted to a Hero, so the Item converter does not run. It would throw
    // here, as a Hero row has no price. The caller gets the existing object, and As<Item>() yields
    // nothing because the stored type is Hero.
    auto asItem = ConfigManager::GetCfg(1002, HeroAsItem(), true);
    EXPECT_EQ(asItem.Object(), asHero.Object());
    EXPECT_TRUE(asItem.As<Hero>());
    EXPECT_FALSE(asItem.As<Item>());

    // A failed conversion is not remembered: the second request tries again and logs the row's
    // text a second time.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(ConfigManager::GetCfg("bad", hero, true));
        EXPECT_EQ(Log().Count("{\"id\":\"not a number\",\"name\":\"x\"}"), attempt);
    }
    // Rows arrive in file order and the one that fails still takes its place, as an empty object,
    // so a callback must check for it.
    std::vector<std::string> names;
    ConfigManager::GetCfgGroup(
        [&](const Core::ConfigObject& row) { names.push_back(row ? row.As<Hero>()->name : "-"); }, hero);
    EXPECT_EQ(names, (std::vector<std::string>{"knight", "mage = wise", "sub", "-"}));
}

TEST_F(ConfigManagerTest, BrokenOrMissingTablesFailToTheCallerAndAreReadAgain) {
    const auto& item = ConfigRowType::Native<Item>("Item");
    EXPECT_THROW(ConfigManager::GetCfgCount(item), std::runtime_error);  // no asset
    // The table does not exist yet, so reading it would throw as in the line above; returning
    // quietly shows that a null callback ends the call first.
    ConfigManager::GetCfgGroup(nullptr, item);                           // no callback: not read
    // One record without "=" makes the whole table fail, including the good first row.
    Table("Item", "1={\"price\":3}\nno equals sign\n");
    Republish();
    EXPECT_THROW(ConfigManager::GetCfgCount(item), std::runtime_error);
    // A truly empty line is skipped, but here the record between the line breaks contains a
    // carriage return and so is not empty.
    Table("Item", "1={\"price\":3}\n\r\n");  // a record of a lone carriage return lacks "="
    Republish();
    EXPECT_THROW(ConfigManager::GetCfgCount(item), std::runtime_error);
    // The earlier failures left nothing behind for this table, so the corrected file is read
    // afresh.
    Table("Item", "1={\"price\":3}\n2={\"price\":4}\n");
    Republish();
    EXPECT_EQ(ConfigManager::GetCfgCount(item), 2);
    EXPECT_EQ(ConfigManager::GetCfg(2, item, true).As<Item>()->price, 4);
}

// Tables past the index's first sizes: the split adds records some way behind the scan and a
// table grown row by row rehashes; every key stays findable, in file order, duplicates warned
// once each wherever they fall.
TEST_F(ConfigManagerTest, LargeTablesFindEveryKeyAndKeepTheFirstOfDuplicates) {
    constexpr int kRows = 3000;
    std::string text;
    // The duplicates are k5 right after its first record, k9, k1009 and k2009 added 990 rows after
    // theirs, and k0 at the very end. The value of a first record is its own number, so "dup" in a
    // lookup would mean that the later one won.
    for (int i = 0; i < kRows; ++i) {
        text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        if (i % 1000 == 999) text += "k" + std::to_string(i - 990) + "=dup\n";  // far behind
        if (i == 5) text += "k5=dup\n";                                         // right behind
    }
    text += "k0=dup";  // the last record, without a line break
    ConfigManager::Table parsed;
    ConfigManager::ParseTable(parsed, nullptr, text, "Big");
    std::vector<std::string> keys;  // the rows point at their keys: kept for the table's life
    for (int i = 0; i < kRows; ++i)
        keys.push_back("k" + std::to_string(i));
    ConfigManager::Table grown;  // no Reserve: every growth rehashes
    // Add() returns true for a new key and false for one already present, which leaves the row
    // count as it was.
    for (const std::string& key : keys)
        EXPECT_TRUE(grown.Add(key, "row"));
    EXPECT_FALSE(grown.Add("k17", "again"));
    for (ConfigManager::Table* table : {&parsed, &grown}) {
        ASSERT_EQ(table->rows.size(), static_cast<std::size_t>(kRows));
        for (int i = 0; i < kRows; ++i) {
            const std::string key = "k" + std::to_string(i);
            ASSERT_EQ(table->rows[static_cast<std::size_t>(i)].first, key);
            ConfigManager::ConfigInfo* info = table->Find(key);
            ASSERT_NE(info, nullptr) << key;
            // Comparing addresses shows that the index leads to the row itself and still does so
            // after the table has grown, not merely to an equal value.
            EXPECT_EQ(info, &table->rows[static_cast<std::size_t>(i)].second) << key;
        }
        // The first number past the end and the empty key were not added, so the search has to end
        // with null even in a large table.
        EXPECT_EQ(table->Find("k" + std::to_string(kRows)), nullptr);
        EXPECT_EQ(table->Find(""), nullptr);
    }
    EXPECT_EQ(*parsed.Find("k5")->json, "5");
    EXPECT_EQ(*parsed.Find("k9")->json, "9");
    EXPECT_EQ(*parsed.Find("k0")->json, "0");
    // All five duplicates were warned about once each, whether they fell close by, far behind or
    // at the end.
    for (const char* key : {"k5", "k9", "k1009", "k2009", "k0"})
        EXPECT_EQ(Log().Count(std::string("配置存在相同的id id:") + key + " tableName:Big"), 1) << key;
}

TEST_F(ConfigManagerTest, RowTypesAreFoundByName) {
    ConfigManager::RegisterRowType(hero);
    // The descriptor found by name serves typed lookups like the one registered. An unknown name
    // gives null rather than an exception.
    const ConfigRowType* found = ConfigManager::FindRowType("Hero");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ConfigManager::GetCfg(1001, *found, true).As<Hero>()->id, 1001);
    EXPECT_EQ(ConfigManager::FindRowType("Nothing"), nullptr);
}

TEST_F(ConfigManagerTest, ScriptGroupsPassARowThatFailsToConvertAsNil) {
    // The second record has an "=" and so splits normally, but its text is not valid JSON. The
    // failure appears at conversion and costs that row alone.
    Table("Spell", "1={\"id\":1}\n2={not json\n3={\"id\":3}\n");
    Republish();
    lua_State* L = Script::ScriptDomain::L();
    Script::ScriptDomain::RecordMainThread();
    Core::RegisterContentScriptBindings(L);
    // The script counts nil rows and collects the ids of the others, giving "1:1,3". It sorts the
    // ids, so the result does not depend on the order of the rows.
    Script::ScriptDomain::LoadText(L,
                                   "local ids, nils = {}, 0 "
                                   "Core.ConfigManager.GetCfgGroup(function(row) "
                                   "  if row == nil then nils = nils + 1 else ids[#ids + 1] = row.id end "
                                   "end, 'Spell') "
                                   "table.sort(ids) return nils .. ':' .. table.concat(ids, ',')",
                                   "=group");
    Script::ScriptDomain::Call(L, 0, 1);
    // The string belongs to the Lua value on the stack, so it is compared before the pop.
    EXPECT_STREQ(lua_tostring(L, -1), "1:1,3");
    lua_pop(L, 1);
}

TEST_F(ConfigManagerTest, ScriptLoadsTakeTheAssetTypeAfterThePath) {
    lua_State* L = Script::ScriptDomain::L();
    Script::ScriptDomain::RecordMainThread();
    Core::RegisterContentScriptBindings(L);
    // Runs one chunk and returns its single result. The text is copied before the pop because Lua
    // owns it, and a nil result becomes an empty string.
    auto run = [&](const std::string& code) {
        Script::ScriptDomain::LoadText(L, code, "=load");
        Script::ScriptDomain::Call(L, 0, 1);
        std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return result;
    };
    const std::string path = "'TextAsset/Config/Hero'";
    // The same path is loaded three ways: as text, as a texture, which gives nil because the type
    // does not match, and without a type, which gives the text asset.
    EXPECT_EQ(run("local M = Core.AssetsManager "
                  "return tostring(M.Load(" +
                  path +
                  ", Engine.TextAsset).text:find('knight') ~= nil) .. ' ' .. "
                  "tostring(M.Load(" +
                  path +
                  ", Engine.Texture2D)) .. ' ' .. "
                  "tostring(M.Load(" +
                  path + ").text:find('mage') ~= nil)"),
              "true nil true");
    // "got" is a global because the callbacks run in later frames and a separate chunk reads it
    // afterwards; a local would be gone by then.
    run("got = {} local M = Core.AssetsManager "
        "M.LoadAsync(" +
        path +
        ", Engine.TextAsset, function(a) got[#got + 1] = a.text:sub(1, 4) end) "
        "M.LoadAsync(" +
        path +
        ", Engine.Texture2D, function(a) got[#got + 1] = 'texture' end) "
        "M.LoadAsync(" +
        path + ", function(a) got[#got + 1] = 'default' end) return ''");
    StepFrames(10);
    // Two entries are expected: the first four characters of the table, "1001", and "default" from
    // the load without a type. The texture request does not call back. Sorting makes the order of
    // arrival irrelevant.
    EXPECT_EQ(run("table.sort(got) return table.concat(got, ' ')"), "1001 default");
    try {
        // An empty table is neither an asset type nor left out, so the binding raises an error
        // that names the function and the argument's position.
        run("Core.AssetsManager.Load(" + path + ", {})");
        ADD_FAILURE() << "a table that names no asset type was taken";
    } catch (const Script::ScriptException& e) {
        EXPECT_NE(e.Message().find("bad argument #2 to 'Core.AssetsManager.Load' (asset type"),
                  std::string::npos)
            << e.Message();
    }
}

}  // namespace
