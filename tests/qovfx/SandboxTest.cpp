/*
 * Feeds configuration documents to the sandbox and checks what it accepts, what it refuses and how
 * the accepted settings shape the anti-addiction and purchase calls. Documents go in through
 * Configure or LoadFile, which return false and fill an error text on refusal, and the result is
 * read back through Config() or by stepping frames until the callbacks have fired. The
 * configuration is shared by the whole program, so tests that depend on timing set latencySeconds
 * themselves, and they configure before calling the Init of the API under test.
 */
#include "qovfx/Sandbox.h"

#include <gtest/gtest.h>

#include <fstream>

#include "async/Task.h"
#include "qovfx/QOVFCMAPI.h"
#include "qovfx/QOVIAP.h"
#include "qovfx/QOVLogin.h"
#include "support/EngineTest.h"

namespace {
using Qovfx::Sandbox;

class SandboxTest : public QovTest::EngineTest {};

// Holds just the two fields that identify a document; the tests add what they need. Both are
// checked on reading, as the WrongFormat and FutureVersion cases show.
Engine::Json Minimal() {
    return Engine::Json::parse(R"({"format": "qovfx-sandbox", "version": 1})");
}

TEST_F(SandboxTest, BuiltInConfigurationIsReadAndValid) {
    // The sample's built-in sandbox lets the sample game sign in and buy.
    const auto& config = Sandbox::Config();
    // The ASSERT guards the at() call after it, which would throw if the provider were absent.
    ASSERT_TRUE(config.loginProviders.count(Qovfx::QOVLogin::TAPTAP_PROVIDER));
    EXPECT_TRUE(config.loginProviders.at(Qovfx::QOVLogin::TAPTAP_PROVIDER).success);
    EXPECT_TRUE(config.payLimitAllows);
    EXPECT_EQ(config.commonConfig.at("AutoBuild").at("GameChannel"), "TapTap");
    EXPECT_EQ(config.fcmSteps.size(), 3u);
    EXPECT_FALSE(Log().Contains("refused"));
}

// One refused document. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct Refusal {
    const char* name;
    const char* patch;  // merged into the minimal document
    const char* where;
};

// The parameter interface is added by itself because EngineTest already brings the gtest base
// class; TestWithParam would bring a second one.
class SandboxRefusalTest : public QovTest::EngineTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SandboxRefusalTest, RefusesWithThePlaceAndKeepsThePreviousConfiguration) {
    Engine::Json good = Minimal();
    // A latency of 0.5 marks the accepted document, so the last check can tell whether the refused
    // one changed anything. The value is exact in a float.
    good["latencySeconds"] = 0.5;
    std::string error;
    ASSERT_TRUE(Sandbox::Configure(good, error)) << error;

    Engine::Json bad = Minimal();
    // A merge patch overwrites single members and keeps the rest: {"format": "other"} leaves
    // version 1 in place, so the format is the one thing wrong. Arrays are replaced as a whole.
    bad.merge_patch(Engine::Json::parse(GetParam().patch));
    EXPECT_FALSE(Sandbox::Configure(bad, error));
    EXPECT_NE(error.find(GetParam().where), std::string::npos) << error;
    EXPECT_FLOAT_EQ(Sandbox::Config().latencySeconds, 0.5f);
}

// Several rows sit right at a limit: port 65536 is one above the largest port, and two states that
// both start at 5 seconds show that the thresholds must grow strictly, not just avoid falling. A
// misspelt key such as enable is refused too, rather than ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SandboxRefusalTest,
    ::testing::Values(
        Refusal{"WrongFormat", R"({"format": "other"})", "sandbox.format"},
        Refusal{"FutureVersion", R"({"version": 2})", "sandbox.version"},
        Refusal{"NegativeLatency", R"({"latencySeconds": -1})", "sandbox.latencySeconds"},
        Refusal{"ProviderWithoutNumber", R"({"loginProviders": [{"outcome": "success"}]})",
                "sandbox.loginProviders[0].provider"},
        Refusal{"UnknownLoginOutcome", R"({"loginProviders": [{"provider": 3, "outcome": "maybe"}]})",
                "sandbox.loginProviders[0].outcome"},
        Refusal{"ReasonOutOfRange", R"({"antiAddiction": {"states": [{"reason": 9}]}})",
                "sandbox.antiAddiction.states[0].reason"},
        Refusal{"StatesNotGrowing",
                R"({"antiAddiction": {"states": [{"afterPlayedSeconds": 5}, {"afterPlayedSeconds": 5}]}})",
                "sandbox.antiAddiction.states[1].afterPlayedSeconds"},
        Refusal{"UnknownPurchaseOutcome", R"({"purchases": [{"sku": "a", "outcome": "free"}]})",
                "sandbox.purchases[0].outcome"},
        Refusal{"CommonConfigNotText", R"({"commonConfig": {"AutoBuild": {"GameChannel": 2}}})",
                "sandbox.commonConfig.AutoBuild.GameChannel"},
        Refusal{"DevToolSwitchNotAFlag", R"({"devTool": {"enabled": "yes"}})", "sandbox.devTool.enabled"},
        Refusal{"DevToolPortOutOfRange", R"({"devTool": {"port": 65536}})", "sandbox.devTool.port"},
        Refusal{"DevToolUnknownOption", R"({"devTool": {"enable": true}})", "sandbox.devTool.enable"},
        Refusal{"DevToolNotAnObject", R"({"devTool": true})", "sandbox.devTool"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sandbox file nested 100,000 levels deep is refused while it is read, naming where it went
// too deep, instead of overflowing the stack when the document is copied.
TEST_F(SandboxTest, ADeeplyNestedFileIsRefusedWithThePath) {
    const std::string path = (DataDir() / "deep-sandbox.json").string();
    {
        // The inner block closes the stream, so the whole text is on disk before LoadFile reads
        // it.
        std::ofstream out(path);
        out << R"({"format": "qovfx-sandbox", "version": 1, "accounts": )";
        for (int i = 0; i < 100000; ++i)
            out << R"({"accounts": )";
        out << "1";
        // One brace more than the loop above opened, for the outermost object. The text is
        // therefore complete, balanced JSON, and its depth is the one reason to refuse it.
        for (int i = 0; i < 100001; ++i)
            out << "}";
    }
    std::string error;
    EXPECT_FALSE(Sandbox::LoadFile(path, error));
    // Only the start of the reported path is compared, and the failure output is cut to 300
    // characters because the error may be long.
    EXPECT_NE(
        error.find(path + ": not JSON: JSON nested deeper than 64 levels at accounts.accounts.accounts"),
        std::string::npos)
        << error.substr(0, 300);
}

TEST_F(SandboxTest, AntiAddictionStatesFollowPlayTimeOnly) {
    std::string error;
    Engine::Json document = Minimal();
    document["latencySeconds"] = 0;
    // Two states: one from the start and one after 2 seconds of play. The frames below are chosen
    // around that threshold.
    document["antiAddiction"] = Engine::Json::parse(R"({"states": [
        {"afterPlayedSeconds": 0, "reason": 0, "timeRemains": 10},
        {"afterPlayedSeconds": 2, "reason": 6, "tip": "over", "timeHint": 4}]})");
    ASSERT_TRUE(Sandbox::Configure(document, error)) << error;

    auto& fcm = Qovfx::QOVFCMAPI::Instance();
    std::vector<Qovfx::FCMState> seen;
    // The listener is added before Init so that the first state cannot be missed.
    fcm.EventOnFCMStateChange.Add([&](const Qovfx::FCMState& s) { seen.push_back(s); });
    fcm.Init({});
    StepFrames(2, 0.5f);
    ASSERT_EQ(seen.size(), 1u);  // the first state, after the latency
    EXPECT_EQ(seen[0].reason, 0);

    // Ten frames of 0.5 s make 5 s, well past the 2 s threshold, yet no state arrives because
    // StartGame has not been called.
    StepFrames(10, 0.5f);  // not playing: play time does not count
    EXPECT_EQ(seen.size(), 1u);
    fcm.StartGame();
    // Five frames of 0.5 s make 2.5 s of play, which crosses the threshold at 2 s once and adds
    // exactly one state.
    StepFrames(5, 0.5f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].reason, 6);
    EXPECT_EQ(seen[1].tip, "over");
    EXPECT_GE(seen[1].timePlayed, 2);
    EXPECT_EQ(fcm.CheckState().reason, 6);
}

TEST_F(SandboxTest, PurchaseOutcomesPerSku) {
    std::string error;
    Engine::Json document = Minimal();
    document["latencySeconds"] = 0.1;
    // The first entry names no outcome and is expected to succeed, so success is the default.
    document["purchases"] = Engine::Json::parse(R"([{"sku": "ok", "validated": 7},
        {"sku": "no", "outcome": "cancel"}, {"sku": "net", "outcome": "networkError"}])");
    ASSERT_TRUE(Sandbox::Configure(document, error)) << error;

    std::vector<Qovfx::QOVResult<Qovfx::IAPDeal>> results;
    const auto record = [&](const Qovfx::QOVResult<Qovfx::IAPDeal>& r) { results.push_back(r); };
    Qovfx::QOVIAP::PurchaseProduct(1, "ok", nullptr, record);  // before Init: fails
    // Two frames of 0.1 s outlast the latency of 0.1 s, so the early call has been answered before
    // Init runs.
    StepFrames(2, 0.1f);
    Qovfx::QOVIAP::Init({{"ok"}, {"no"}, {"net"}}, nullptr, 0);
    StepFrames(2, 0.1f);
    // The last name appears neither in the configured purchases nor in the list given to Init, and
    // must fail with its own code, 4004.
    for (const char* sku : {"ok", "no", "net", "unlisted"})
        Qovfx::QOVIAP::PurchaseProduct(1, sku, nullptr, record);
    StepFrames(3, 0.1f);
    // One answer from before Init and four from after it. The indices below rely on this count and
    // on answers arriving in the order of the calls.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].error.code, 4001);
    EXPECT_TRUE(results[1].success);
    EXPECT_EQ(results[1].data.Validated, 7);
    EXPECT_FALSE(results[1].data.TransactionID.empty());
    EXPECT_EQ(results[2].error.code, 2);
    EXPECT_EQ(results[3].error.code, -1001);
    EXPECT_EQ(results[4].error.code, 4004);
}

TEST_F(SandboxTest, LoadFileReportsUnreadableAndMalformedFiles) {
    std::string error;
    EXPECT_FALSE(Sandbox::LoadFile((DataDir() / "missing.json").string(), error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    const auto path = DataDir() / "broken.json";
    { std::ofstream(path) << "{not json"; }
    // The stream that wrote the file was a temporary and closed at the end of its statement, so
    // the broken text is complete by now.
    EXPECT_FALSE(Sandbox::LoadFile(path.string(), error));
    EXPECT_NE(error.find("not JSON"), std::string::npos);
}

}  // namespace
