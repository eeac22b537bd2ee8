/*
 * Checks how texts are looked up by their Chinese key: in the source language the key itself is
 * the answer, in another language the loaded table decides and a missing entry gives a visible
 * "not found" text. The language state is static, so look-ups, LoadTable and ChangeLanguage also
 * work without a manager object. Tests that need the built-in table create the component and run
 * one frame, with the configured language set before or after that. The others pass small tables
 * to LoadTable to see what survives an error.
 */
#include "content/LanguageManager.h"

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "support/EngineTest.h"
#include "util/StringHelper.h"

namespace {
using Core::LanguageManager;
using Core::LanguageType;

class LanguageManagerTest : public QovTest::EngineTest {
protected:
    // Creates the behaviour (reads the built-in table) and runs its first frame.
    void StartManager(LanguageType configured) {
        // Set before the component exists, so the first frame already finds the configuration. The
        // opposite order has its own test below.
        LanguageManager::SetConfiguredLanguage(configured);
        Engine::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
        StepFrames(1);
    }
};

TEST_F(LanguageManagerTest, SourceLanguageShowsKeysBeforeAndAfterStart) {
    EXPECT_EQ(LanguageManager::Language(), LanguageType::Chinese);
    EXPECT_TRUE(LanguageManager::IsDefault());
    // No manager has been created yet, and the look-up still answers with the key.
    EXPECT_EQ(LanguageManager::GetLanguageText("确定"), "确定");
    StartManager(LanguageType::Chinese);
    EXPECT_TRUE(LanguageManager::IsDefault());
    // The key is in no table, yet no "not found" text appears, because the source language needs
    // no entry.
    EXPECT_EQ(LanguageManager::GetLanguageText("不在表里"), "不在表里");
}

TEST_F(LanguageManagerTest, ConfiguredEnglishTranslatesFromTheBuiltInTable) {
    StartManager(LanguageType::English);
    EXPECT_EQ(LanguageManager::Language(), LanguageType::English);
    EXPECT_FALSE(LanguageManager::IsDefault());
    EXPECT_TRUE(LanguageManager::HasLanguage(LanguageType::English));
    EXPECT_EQ(LanguageManager::GetLanguageText("确定"), "OK");
    EXPECT_EQ(LanguageManager::GetLanguageText("不在表里"), "language value not found: 不在表里");
    // The pattern with its placeholder is the table key, and 3 goes into the translated pattern,
    // giving "3d".
    EXPECT_EQ(Core::StringHelper::ToLanguage("{0}天", 3), "3d");
    EXPECT_EQ(Log().CountType(Engine::LogType::Error), 0);  // the shipped table is well formed
}

TEST_F(LanguageManagerTest, ChangeLanguageFollowsTheSourceLanguageRule) {
    StartManager(LanguageType::English);
    LanguageManager::ChangeLanguage(LanguageType::Chinese);
    EXPECT_TRUE(LanguageManager::IsDefault());
    EXPECT_EQ(LanguageManager::GetLanguageText("取消"), "取消");
    LanguageManager::ChangeLanguage(LanguageType::English);
    EXPECT_FALSE(LanguageManager::IsDefault());
    EXPECT_EQ(LanguageManager::GetLanguageText("取消"), "Cancel");
    // Writing IsDefault directly still short-circuits every look-up.
    LanguageManager::IsDefault(true);
    // The language is still English and the table still holds "Cancel", but the flag alone decides
    // that the key is returned.
    EXPECT_EQ(LanguageManager::GetLanguageText("取消"), "取消");
}

TEST_F(LanguageManagerTest, MalformedTableKeepsCompletedLanguagesAndLogs) {
    // Columns are completed from left to right: English is stored before the header Klingon is
    // refused, so the error costs only the later column.
    LanguageManager::LoadTable("Key,English,Klingon\r\na,A,qa\r\n");
    EXPECT_TRUE(Log().Contains("\"Klingon\" is not a language name"));
    LanguageManager::ChangeLanguage(LanguageType::English);
    EXPECT_EQ(LanguageManager::GetLanguageText("a"), "A");
}

TEST_F(LanguageManagerTest, RepeatedKeyStopsBeforeAnyLanguageIsComplete) {
    // The second "a" is met while the first language column is being read, so English never
    // completes and not even a=A is kept.
    LanguageManager::LoadTable("Key,English\r\na,A\r\na,B\r\n");
    EXPECT_TRUE(Log().Contains("repeats the key"));
    // Changing to a language without phrases still leaves the source language, so the look-up
    // below reports a missing value rather than showing the bare key.
    LanguageManager::ChangeLanguage(LanguageType::English);
    EXPECT_FALSE(LanguageManager::HasLanguage(LanguageType::English));
    EXPECT_EQ(LanguageManager::GetLanguageText("a"), "language value not found: a");
}

TEST_F(LanguageManagerTest, ShortLineKeepsTheColumnsItHas) {
    LanguageManager::LoadTable("Key,English,Chinese\r\na,A,甲\r\nb,B\r\n");
    EXPECT_TRUE(Log().Contains("line 3 has 2 cells"));
    EXPECT_TRUE(LanguageManager::HasLanguage(LanguageType::English));
    EXPECT_FALSE(LanguageManager::HasLanguage(LanguageType::Chinese));
    LanguageManager::ChangeLanguage(LanguageType::English);
    EXPECT_EQ(LanguageManager::GetLanguageText("b"), "B");
}

TEST_F(LanguageManagerTest, ConfigurationArrivingAfterTheFirstFrameIsApplied) {
    // The manager sits in the start-up scene; the configuration comes with the main scene.
    Engine::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
    StepFrames(1);
    EXPECT_TRUE(LanguageManager::IsDefault());
    LanguageManager::SetConfiguredLanguage(LanguageType::English);
    // No frame is run in between: setting the configuration on a started manager takes effect at
    // once.
    EXPECT_EQ(LanguageManager::Language(), LanguageType::English);
    EXPECT_EQ(LanguageManager::GetLanguageText("确定"), "OK");
}

TEST_F(LanguageManagerTest, MissingTableGivesNoTranslations) {
    // The root must change before StartManager, because the table is read when the behaviour is
    // created.
    Engine::Resources::SetRoot((DataDir() / "empty").string());
    StartManager(LanguageType::English);
    EXPECT_FALSE(LanguageManager::HasLanguage(LanguageType::English));
    EXPECT_EQ(LanguageManager::GetLanguageText("确定"), "language value not found: 确定");
}

}  // namespace
