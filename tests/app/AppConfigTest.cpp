/*
 * Checks the start-up configuration along its whole path: a default-built object, a named asset
 * read by Load, a JSON document read by FromJson, and the JSON written back by ToJson. Load and
 * FromJson report failure by a null pointer and a message in the error argument, so the tests
 * assert on the pointer before using it and print the message when that fails. The documents are
 * written inline, except for the sample asset "AppConfig".
 */
#include "app/AppConfig.h"

#include <gtest/gtest.h>

#include "support/EngineTest.h"

namespace {

using Startup::AppConfig;

class AppConfigTest : public QovTest::EngineTest {};

TEST_F(AppConfigTest, ConstructedValues) {
    const AppConfig config;
    EXPECT_TRUE(config.isDevelopment);
    EXPECT_TRUE(config.isHotUpdate);
    EXPECT_TRUE(config.isGMTools);
    EXPECT_EQ(config.targetFrameRate, 60);
    EXPECT_EQ(config.resolutions,
              (std::vector<Engine::Vector2Int>{{1920, 1080}, {1600, 900}, {1280, 720}, {1024, 576}}));
    EXPECT_EQ(config.LanguageType, Startup::LanguageType::Chinese);
    EXPECT_EQ(config.RemoteChannel, Startup::RemoteChannel::inner_test);
    EXPECT_FALSE(config.AssetServerUrl.has_value());
    EXPECT_FALSE(config.ChannelInfo().has_value());
    const AppConfig::Channel channel;
    EXPECT_FALSE(channel.androidHomeUrl.empty());
    EXPECT_EQ(channel.iosHomeUrl, "");
    EXPECT_EQ(channel.HomeUrl(), channel.androidHomeUrl);
    EXPECT_EQ(static_cast<int>(Startup::RemoteChannel::ucloud_test), 3);
    EXPECT_EQ(static_cast<int>(Startup::DeviceLevel::Height), 2);
}

TEST_F(AppConfigTest, SampleAssetLoadsAndRoundTrips) {
    std::string error;
    const auto config = AppConfig::Load("AppConfig", &error);
    ASSERT_NE(config, nullptr) << error;
    ASSERT_TRUE(config->ChannelInfo().has_value());
    EXPECT_FALSE(config->ChannelInfo()->Name().empty());
    EXPECT_TRUE(config->AssetServerUrl.has_value());
    // Comparing the JSON forms needs no equality operator on AppConfig; a written value that
    // FromJson changes shows up as a difference.
    const auto again = AppConfig::FromJson(config->ToJson(), &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(again->ToJson(), config->ToJson());
}

TEST_F(AppConfigTest, ReadsNamesOrNumbersAndKeepsDefaultsForMissingFields) {
    std::string error;
    const auto config = AppConfig::FromJson(
        Engine::Json::parse(R"({"version":1,"RemoteChannel":"mobile_release","LanguageType":1,
                               "channel":{"name":"store","iosHomeUrl":"https://example.org/ios"}})"),
        &error);
    ASSERT_NE(config, nullptr) << error;
    EXPECT_EQ(config->RemoteChannel, Startup::RemoteChannel::mobile_release);
    EXPECT_EQ(config->LanguageType, Startup::LanguageType::English);
    EXPECT_EQ(config->targetFrameRate, 60);
    EXPECT_EQ(config->ChannelInfo()->Name(), "store");
    // Only iosHomeUrl is given, so androidHomeUrl keeps its default, and HomeUrl answers with the
    // Android address on the platform the tests run on.
    EXPECT_EQ(config->ChannelInfo()->HomeUrl(), AppConfig::Channel().androidHomeUrl);
}

TEST_F(AppConfigTest, InvalidDocumentsAreRefusedWithTheFieldNamed) {
    // Apart from the array and the version cases, the documents carry version 1, so the check
    // under test is the one that fires. In the last resolutions case the first pair is valid and
    // the second has a width of 0, so the message must carry the index 1. Field names are
    // case-sensitive: isGmTools is unknown although isGMTools exists.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"([1,2])", "must be a JSON object"},
        {R"({"isHotUpdate":true})", "'version' must be 1"},
        {R"({"version":2})", "'version' must be 1"},
        {R"({"version":1,"isHotUpdate":"yes"})", "'isHotUpdate' must be true or false"},
        {R"({"version":1,"targetFrameRate":0})", "'targetFrameRate'"},
        {R"({"version":1,"targetFrameRate":1.5})", "'targetFrameRate'"},
        {R"({"version":1,"resolutions":[]})", "'resolutions'"},
        {R"({"version":1,"resolutions":[[1920]]})", "'resolutions[0]'"},
        {R"({"version":1,"resolutions":[[1920,1080],[0,5]]})", "'resolutions[1]'"},
        {R"({"version":1,"RemoteChannel":"production"})", "'RemoteChannel' must be one of inner_test"},
        {R"({"version":1,"LanguageType":7})", "'LanguageType'"},
        {R"({"version":1,"AssetServerUrl":5})", "'AssetServerUrl' must be a text"},
        {R"({"version":1,"channel":{"name":1}})", "'channel.name'"},
        {R"({"version":1,"channel":{"homepage":"x"}})", "unknown field 'channel.homepage'"},
        {R"({"version":1,"isGmTools":true})", "unknown field 'isGmTools'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(AppConfig::FromJson(Engine::Json::parse(c.json), &error), nullptr) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << " -> " << error;
        // With position 0, rfind can match only at the start, so this tests the prefix.
        EXPECT_EQ(error.rfind("AppConfig: ", 0), 0u) << error;
    }
    std::string error;
    EXPECT_EQ(AppConfig::Load("NoSuchConfig", &error), nullptr);
    EXPECT_NE(error.find("'NoSuchConfig' is missing"), std::string::npos) << error;
}

}  // namespace
