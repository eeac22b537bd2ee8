/*
 * Drives the SDK bridge against a sandbox whose answers are scripted in JSON, with no real store
 * or account behind it. A test sets up the sandbox, starts a sign-in, purchase or state request
 * with callbacks, then steps simulated frames until the delayed answers have arrived. It then
 * checks which callbacks ran and in what order, what the bridge now holds, and what went to the
 * engine log and the sandbox journal. Two parameterised suites cover pay-limit codes and
 * build-channel settings, and the last tests destroy the bridge while answers are still pending.
 */
#include "sdk/QOVSDK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/Logger.h"
#include "engine/DeviceProfile.h"
#include "qovfx/QOVApp.h"
#include "qovfx/QOVDevTool.h"
#include "qovfx/QOVIAP.h"
#include "qovfx/Sandbox.h"
#include "sdk/GameChannelManager.h"
#include "sdk/PelkoSDK.h"
#include "sdk/SdkManager.h"
#include "support/EngineTest.h"

namespace {
using Core::QOVSDK;

// The same number as the provider in the sandbox document; a login with a number not listed there,
// such as 12345, is answered with error 404.
constexpr int TAPTAP = 29;

class QOVSDKTest : public QovTest::EngineTest {
protected:
    // Order matters: the logger and the sandbox must be ready before OnInit, because start-up
    // reads the sandbox settings and writes the log line that StartUpLogsAndReportsItsKind looks
    // for.
    void SetUp() override {
        EngineTest::SetUp();
        Core::Logger::Init(DataDir().string());  // warnings and errors reach the engine log
        Configure(R"({})");
        sdk = std::make_shared<QOVSDK>();
        Core::SdkManager::SetActiveSDK(sdk);
        sdk->OnInit();
    }
    // The sandbox with one store provider and account, changed by patch.
    void Configure(const char* patch) {
        // Each call starts again from this base document, so an earlier patch does not carry over
        // into the next one. The patch is a JSON merge: objects merge key by key, but an array
        // replaces the old one whole, so a patch with "accounts" must list each account the test
        // still needs.
        Engine::Json document = Engine::Json::parse(R"({
            "format": "qovfx-sandbox", "version": 1, "latencySeconds": 0.1,
            "loginProviders": [{"provider": 29, "outcome": "success", "openId": "tap-7"}],
            "accounts": [{"openId": "tap-7", "accountId": "77", "session": "s77",
                          "fcm": {"isIDValid": true, "isRequired": true, "age": 33, "onlineTotal": 120}}],
            "identityChecks": [{"name": "甲", "id": "42"}]})");
        document.merge_patch(Engine::Json::parse(patch));
        std::string error;
        // ASSERT_TRUE returns from this helper alone; after a rejected document the calling test
        // is marked failed but goes on running.
        ASSERT_TRUE(Qovfx::Sandbox::Configure(document, error)) << error;
    }
    // Matches at the start of a journal line only, since rfind from position 0 cannot find the
    // prefix further in.
    bool Journaled(const std::string& prefix) const {
        const auto& journal = Qovfx::Sandbox::Journal();
        return std::any_of(journal.begin(), journal.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
    // 20 frames of 0.1 s make 2 s of simulated time, against a latency of 0.1 s per answer, so a
    // chain of several answers, each requested after the one before, can finish.
    void Settle() { StepFrames(20, 0.1f); }

    // Registered as the active SDK in SetUp, so calls made through SdkManager reach this same
    // bridge.
    std::shared_ptr<QOVSDK> sdk;
};

// The fixture's bridge has already started without the devTool setting, so a second one is created
// to go through start-up again once both the setting and the device flag are on.
TEST_F(QOVSDKTest, StartUpStartsTheDeveloperToolOnlyWhenItsOptionAndTheDeviceAllowIt) {
    EXPECT_FALSE(Qovfx::QOVDevTool::IsRunning());  // the default: off
    Configure(R"({"devTool": {"enabled": true, "port": 0}})");
    Engine::DeviceProfile profile = Engine::Device::Profile();
    profile.devToolEnabled = true;
    Engine::Device::SetProfile(profile);
    auto second = std::make_shared<QOVSDK>();
    second->OnInit();
    EXPECT_TRUE(Qovfx::QOVDevTool::IsRunning());
    EXPECT_FALSE(Qovfx::QOVDevTool::PageAddress().empty());
}

TEST_F(QOVSDKTest, StartUpLogsAndReportsItsKind) {
    EXPECT_TRUE(Log().Contains("初始化成功QOVSDK"));
    EXPECT_EQ(sdk->Type(), Core::SDKType::QOV);
    EXPECT_EQ(sdk->LoginViewName(), "UILoginQovView");
    // The value before any purchase; SuccessfulPurchaseSetsTheTransactionBeforeTheCallback sees it
    // become the 5 scripted for its product.
    EXPECT_EQ(sdk->Validated(), 1);
    EXPECT_EQ(sdk->PayLimitCodes(), (std::vector<std::int64_t>{1030, 1050, 1025, 3500}));
}

// The record is checked inside the callback because that is where game code reads it; a check
// after Settle would also pass if the copy came late. The count of 1 proves that the inner checks
// ran at all.
TEST_F(QOVSDKTest, LoginCopiesTheSigninRecordBeforeTheCallback) {
    int calls = 0;
    sdk->GameLoginChannel(
        [&] {
            ++calls;
            EXPECT_EQ(sdk->GetLoginFCMData().age(), 33);
            EXPECT_TRUE(sdk->GetLoginFCMData().isIDValid());
            EXPECT_EQ(sdk->GetLoginFCMData().onlineTotal(), 120);
        },
        TAPTAP, Core::LoginChannel::TapTap);
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sdk->LoginChannel(), Core::LoginChannel::TapTap);
    EXPECT_EQ(sdk->QOVAppAccountId(), "77");
    EXPECT_EQ(sdk->QOVAppAccountSession(), "s77");
    EXPECT_TRUE(sdk->TapTapUserData().success);

    sdk->Logout();
    EXPECT_TRUE(sdk->QOVAppAccountId().empty());
    EXPECT_FALSE(sdk->TapTapUserData().success);
}

// The patch leaves loginProviders alone, so the store login succeeds and the account sign-in after
// it is refused. The channel is therefore already TapTap when the error arrives, unlike in
// FailedStoreLoginLogsAndCallsNothing, where the first step fails and the channel is not taken
// over.
TEST_F(QOVSDKTest, FailedSigninLogsKeepsTheNewChannelAndCallsNothing) {
    Configure(
        R"({"accounts": [{"openId": "tap-7", "signin": false, "error": {"code": 9, "message": "banned"}}]})");
    int calls = 0;
    sdk->GameLoginChannel([&] { ++calls; }, TAPTAP, Core::LoginChannel::TapTap);
    Settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(Log().Contains("SDK Signin错误 :9: banned"));
    EXPECT_EQ(sdk->LoginChannel(), Core::LoginChannel::TapTap);
}

TEST_F(QOVSDKTest, FailedStoreLoginLogsAndCallsNothing) {
    int calls = 0;
    sdk->GameLoginChannel([&] { ++calls; }, 12345, Core::LoginChannel::QQ);
    Settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(Log().Contains("SDK 登录错误 :404"));
    EXPECT_NE(sdk->LoginChannel(), Core::LoginChannel::QQ);
}

// One string collects the callbacks of both requests, so the final comparison checks their order
// as well as that each request ran exactly one of its two sides.
TEST_F(QOVSDKTest, FastSigninAndIdentityCheckCallExactlyOneSide) {
    Configure(R"({"signinFast": {"outcome": "success", "openId": "tap-7"}})");
    std::string calls;
    sdk->SigninFast([&] { calls += "fast-ok "; }, [&] { calls += "fast-fail "; });
    sdk->VerifyUserIdentity(
        "甲", "42", [&] { calls += "id-ok "; }, [&] { calls += "id-fail "; });
    Settle();
    EXPECT_EQ(sdk->GetLoginFCMData().age(), 33);
    sdk->VerifyUserIdentity(
        "乙", "1", [&] { calls += "id-ok "; },
        [&] {
            calls += "id-fail ";
            EXPECT_FALSE(Log().Contains("identity not verified"));  // the failure is logged after onFail
        });
    // Set while the second identity check is still waiting for its answer. Its name and number are
    // missing from identityChecks before and after this call, so it fails either way, and ahead of
    // the fast sign-in started next.
    Configure(R"({"signinFast": {"outcome": "fail"}})");
    sdk->SigninFast([&] { calls += "fast-ok "; }, [&] { calls += "fast-fail "; });
    Settle();
    EXPECT_EQ(calls, "fast-ok id-ok id-fail fast-fail ");
    EXPECT_EQ(Log().Count("3001: identity not verified"), 1);
}

// The list is keyed by the first argument but keeps insertion order: adding "a" again overwrites
// entry 0 and leaves "b" at index 1, which is also the order InitAp passes on.
TEST_F(QOVSDKTest, ProductsAreReplacedInPlaceAndHandedOverInOrder) {
    sdk->TapTapAddShop("a", "A", "first", 6);
    sdk->TapTapAddShop("b", "B", "second", 30);
    sdk->TapTapAddShop("a", "A2", "again", 12);
    ASSERT_EQ(sdk->Products().size(), 2u);
    EXPECT_EQ(sdk->Products()[0].second.name, "A2");
    EXPECT_EQ(sdk->Products()[0].second.description, "again");
    EXPECT_EQ(sdk->Products()[0].second.currencyCode, "CNY");
    sdk->InitAp(0);
    ASSERT_EQ(Qovfx::QOVIAP::Products().size(), 2u);
    EXPECT_EQ(Qovfx::QOVIAP::Products()[1].sku, "b");
    sdk->ProductsClear();
    EXPECT_TRUE(sdk->Products().empty());
    EXPECT_EQ(Qovfx::QOVIAP::Products().size(), 2u);  // the framework keeps what it holds
}

TEST_F(QOVSDKTest, SuccessfulPurchaseSetsTheTransactionBeforeTheCallback) {
    Configure(R"({"purchases": [{"sku": "gem", "validated": 5}]})");
    sdk->TapTapAddShop("gem", "Gem", "60 gems", 6);
    sdk->InitAp(0);
    Settle();
    std::string seen;
    // The callback copies TransactionID at the moment it runs, so an ID set afterwards would leave
    // seen empty. The error callback writes "error", which would then fail the comparison with the
    // real ID.
    sdk->PurchaseProductTapTap(
        "gem", [&] { seen = sdk->TransactionID; }, 3, [&](std::int64_t) { seen = "error"; });
    Settle();
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen, sdk->TransactionID);
    EXPECT_EQ(sdk->Validated(), 5);
    EXPECT_EQ(Qovfx::QOVIAP::ProcessedTransactions(), std::vector<std::string>{seen});
    EXPECT_TRUE(Log().Contains("上传付费数据 Success"));
}

// Two different failures: a cancelled purchase of "gem" is logged without running the callback,
// while "ok" is bought and only the report about it fails.
TEST_F(QOVSDKTest, FailedPurchaseOrReportCallsBackAsStated) {
    Configure(R"({"purchases": [{"sku": "gem", "outcome": "cancel"}, {"sku": "ok"}],
                  "paySuccessReport": {"outcome": "fail"}})");
    sdk->TapTapAddShop("gem", "Gem", "", 6);
    sdk->TapTapAddShop("ok", "Ok", "", 6);
    sdk->InitAp(0);
    Settle();
    int calls = 0;
    sdk->PurchaseProduct(
        "gem", [&] { ++calls; }, 3);
    Settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(Log().Contains("支付失败 Error:   2: purchase cancelled"));
    sdk->PurchaseProduct(
        "ok", [&] { ++calls; }, 3);
    Settle();
    EXPECT_EQ(calls, 1);  // a failed report still runs the purchase callback
    EXPECT_TRUE(Log().Contains("上传付费数据 失败 Error"));
}

struct PayLimitCase {
    std::int64_t code;
    // Whether the code reaches the caller's error callback; the refusal is logged in both cases.
    bool passedOn;
};

class QOVSDKPayLimitTest : public QOVSDKTest, public ::testing::WithParamInterface<PayLimitCase> {};

// The limit check comes before the purchase, so a refusal must leave no "purchase " line in the
// journal. A code listed in PayLimitCodes, such as 1030, goes to the error callback once; code 1
// is not listed and ends in the log.
TEST_P(QOVSDKPayLimitTest, RefusalStartsNoPurchase) {
    // Splices the code into the JSON text; 1030 gives {"payLimit": {"outcome": "refuse", "code":
    // 1030, "message": "limit"}}.
    const auto patch = R"({"payLimit": {"outcome": "refuse", "code": )" + std::to_string(GetParam().code) +
                       R"(, "message": "limit"}})";
    Configure(patch.c_str());
    sdk->TapTapAddShop("gem", "Gem", "", 6);
    sdk->InitAp(0);
    Settle();
    std::vector<std::int64_t> errors;
    int bought = 0;
    sdk->PurchaseProductTapTap(
        "gem", [&] { ++bought; }, 3, [&](std::int64_t code) { errors.push_back(code); });
    Settle();
    EXPECT_EQ(bought, 0);
    EXPECT_FALSE(Journaled("purchase "));
    EXPECT_TRUE(Log().Contains("检查付费错误 CheckPayLimit Error Id:limit"));
    if (GetParam().passedOn)
        EXPECT_EQ(errors, std::vector<std::int64_t>{GetParam().code});
    else
        EXPECT_TRUE(errors.empty());
}

// The code serves as the test name, so each one must be non-negative and appear once: GoogleTest
// accepts only letters, digits and underscores in names and rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Codes, QOVSDKPayLimitTest,
                         ::testing::Values(PayLimitCase{1030, true}, PayLimitCase{1050, true},
                                           PayLimitCase{1025, true}, PayLimitCase{3500, true},
                                           PayLimitCase{1, false}),
                         [](const auto& info) { return std::to_string(info.param.code); });

// The one scripted state gives the first call after Settle. The two CheckState calls then raise
// the count from 1 to 3 without a frame being stepped, so they are answered at once.
TEST_F(QOVSDKTest, AntiAddictionCallbackRunsOnEveryStateAndOnCheckState) {
    Configure(R"({"antiAddiction": {"states": [{"reason": 0, "tip": "play", "timeRemains": 60}]}})");
    int calls = 0;
    sdk->QOVFCMSettings([&] { ++calls; });
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sdk->GetFCM().tip, "play");
    EXPECT_EQ(sdk->GetFCM().timeRemains, 60);
    EXPECT_TRUE(Log().Contains("RuntimeConfig 运行配置初始化 : {}"));
    sdk->CheckState();
    sdk->CheckState();
    EXPECT_EQ(calls, 3);  // unchanged states still call back
}

TEST_F(QOVSDKTest, EventsGoOutOnlyThroughThePublisherBinding) {
    Core::SdkManager::Ins()->ReportEvent("battle", "win", "level1", 3);
    Core::SdkManager::Ins()->LogTransactionEvent("Gem", "t1", "gem", 6, "CNY");
    EXPECT_TRUE(Journaled("analytics event battle,win,level1,3"));
    EXPECT_TRUE(Journaled("analytics transaction Gem,t1,gem"));
    // The size is copied before the other SDK becomes active, so an unchanged size shows that its
    // ReportEvent wrote nothing. Opening the forum still adds a line, so that call does not depend
    // on the active bridge.
    const std::size_t lines = Qovfx::Sandbox::Journal().size();
    Core::SdkManager::SetActiveSDK(std::make_shared<Core::PelkoSDK>());
    Core::SdkManager::Ins()->ReportEvent("battle", "lose", "level1", 1);
    EXPECT_EQ(Qovfx::Sandbox::Journal().size(), lines);
    Core::SdkManager::Ins()->OpenTapTapForum();
    EXPECT_TRUE(Journaled("forum vertical"));
}

// One build setting with the channel it must give. Text that names no channel falls back to iOS
// and logs an error, and this includes digits such as "2"; a missing setting falls back to iOS
// silently.
struct ChannelCase {
    const char* setting;  // nullptr: no setting
    Core::GameChannel expected;
    bool logsError;
};

class GameChannelTest : public QovTest::EngineTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(GameChannelTest, ReadsTheBuildChannel) {
    Engine::Json document = Engine::Json::parse(R"({"format": "qovfx-sandbox", "version": 1})");
    // With a null setting the keys are not created at all, which is the missing-setting case;
    // otherwise operator[] creates the nested objects on the way.
    if (GetParam().setting) document["commonConfig"]["AutoBuild"]["GameChannel"] = GetParam().setting;
    std::string error;
    ASSERT_TRUE(Qovfx::Sandbox::Configure(document, error)) << error;
    Core::Logger::Init(DataDir().string());
    EXPECT_EQ(Core::GameChannelManager::GetChannel(), GetParam().expected);
    EXPECT_EQ(Log().Contains("Parse Channel Failedm: "), GetParam().logsError);
}

INSTANTIATE_TEST_SUITE_P(Settings, GameChannelTest,
                         ::testing::Values(ChannelCase{"TapTap", Core::GameChannel::TapTap, false},
                                           ChannelCase{"GooglePlay", Core::GameChannel::GooglePlay, false},
                                           ChannelCase{"2", Core::GameChannel::iOS, true},
                                           ChannelCase{"", Core::GameChannel::iOS, false},
                                           ChannelCase{nullptr, Core::GameChannel::iOS, false},
                                           ChannelCase{"Nope", Core::GameChannel::iOS, true}),
                         [](const auto& info) {
                             // The null test must come before the dereference. The stand-alone
                             // words are needed because a parameterised test name cannot be empty.
                             return std::string(info.param.setting
                                                    ? (*info.param.setting ? info.param.setting : "Empty")
                                                    : "Missing");
                         });

}  // namespace

namespace {
// Does not build on QOVSDKTest, whose SetUp creates a bridge and keeps it for the whole test; here
// each test decides when a bridge is created and destroyed.
class QOVSDKLifetimeTest : public QovTest::EngineTest {};

// No frame is stepped inside the inner block, so the login, the state request and the purchase are
// all still unanswered when the bridge is destroyed. The counter is declared outside it, so a late
// callback would be counted and would not write to a dead variable.
TEST_F(QOVSDKLifetimeTest, AnswersAfterTheBridgeIsGoneReachNothing) {
    std::string error;
    ASSERT_TRUE(Qovfx::Sandbox::Configure(Engine::Json::parse(R"({"format": "qovfx-sandbox", "version": 1,
        "latencySeconds": 0.1, "loginProviders": [{"provider": 29}],
        "antiAddiction": {"states": [{"reason": 0}]}})"),
                                          error))
        << error;
    int calls = 0;
    {
        Core::QOVSDK sdk;
        sdk.OnInit();
        sdk.GameLoginChannel([&] { ++calls; }, 29, Core::LoginChannel::TapTap);
        sdk.QOVFCMSettings([&] { ++calls; });
        sdk.TapTapAddShop("gem", "Gem", "", 6);
        sdk.InitAp(0);
        sdk.PurchaseProductTapTap(
            "gem", [&] { ++calls; }, 3, [&](std::int64_t) { ++calls; });
    }
    StepFrames(30, 0.1f);  // every pending answer arrives after the bridge was destroyed
    EXPECT_EQ(calls, 0);
    // A second bridge in the same process: its settings request brings no callback by itself, but
    // it does register the callback that CheckState then runs at once.
    Core::QOVSDK later;
    later.QOVFCMSettings([&] { ++calls; });
    StepFrames(5, 0.1f);
    EXPECT_EQ(calls, 0) << "the framework was already initialised; only CheckState answers now";
    later.CheckState();
    EXPECT_EQ(calls, 1);
}

// The bridge destroyed at every point of a sign-in and a purchase in flight (login, sign-in,
// pay-limit check, purchase, verifier, mark processed): nothing of it is touched afterwards
// (ASan sees every access) and no callback of it runs.
TEST_F(QOVSDKLifetimeTest, DestroyedAtEachPendingStepNothingRunsAfterwards) {
    std::string error;
    ASSERT_TRUE(Qovfx::Sandbox::Configure(Engine::Json::parse(R"({"format": "qovfx-sandbox", "version": 1,
        "latencySeconds": 0.1, "loginProviders": [{"provider": 29}],
        "purchases": [{"sku": "gem", "outcome": "success"}]})"),
                                          error))
        << error;
    int completed = 0;  // flows that ran to their end while the bridge lived
    // Steps of 0.05 s are half the latency of 0.1 s, so the destruction point moves through the
    // flows in half-answer steps, from 0 s, before any answer, to 0.6 s.
    for (int frames = 0; frames <= 12; ++frames) {
        SCOPED_TRACE(frames);
        bool destroyed = false;
        int after = 0;
        auto sdk = std::make_unique<Core::QOVSDK>();
        sdk->OnInit();
        // Sorts each callback by whether the bridge was already gone. It holds references to
        // variables of this loop pass, so pending answers must be drained before the pass ends.
        const auto done = [&] { destroyed ? ++after : ++completed; };
        sdk->GameLoginChannel(done, 29, Core::LoginChannel::TapTap);
        sdk->TapTapAddShop("gem", "Gem", "", 6);
        sdk->InitAp(0);
        // The error callback goes to done as well, so a late failure is caught just like a late
        // success.
        sdk->PurchaseProductTapTap("gem", done, 3, [&](std::int64_t) { done(); });
        StepFrames(frames, 0.05f);
        sdk.reset();
        destroyed = true;
        // 30 frames of 0.05 s give 1.5 s for leftover answers to arrive before the next pass
        // creates a new bridge.
        StepFrames(30, 0.05f);
        EXPECT_EQ(after, 0);
    }
    // Without this check the test would also pass if no callback ever ran, for example because of
    // a wrong sandbox document.
    EXPECT_GT(completed, 0) << "the later destruction points come after both flows finished";
}
}  // namespace
