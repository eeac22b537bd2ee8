/*
 * Runs the start of the game from its first screen to the main scene and checks its parts one by
 * one. A start with no stored agreement waits in the privacy view; agreeing stores the choice,
 * sends the permission requests and turns on the splash view, whose logos lead to the main scene.
 * Stored agreement, skipped waits and the device profile are set through static calls, so a test
 * sets them before the code that reads them runs. Tests move time on with StepFrames, which makes
 * fades and waits repeatable.
 */
#include "app/StartupLife.h"

#include <gtest/gtest.h>

#include <array>

#include "app/App.h"
#include "app/BeginLogos.h"
#include "app/HyperlinkText.h"
#include "app/PermissionHelper.h"
#include "app/PrivacyView.h"
#include "app/SplashView.h"
#include "app/StartupSettings.h"
#include "core/FixedWaits.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/GameObject.h"
#include "engine/Permission.h"
#include "engine/PlayerPrefs.h"
#include "engine/RectTransform.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/text/TextProviderImpl.h"
#include "engine/ui/RawImage.h"
#include "support/EngineTest.h"
#include "ui/RegisterComponents.h"

namespace {
using Startup::StartupLife;

class StartupFlowTest : public QovTest::EngineTest {
protected:
    // Both registrations come before a test loads a scene. Main is answered from a small inline
    // scene, while other names, Startup among them, are read from the resources, so the flow runs
    // on its stored first scene.
    void SetUp() override {
        EngineTest::SetUp();
        Core::RegisterUIComponents();
        Startup::App::RegisterComponents();
        // The main scene the flow loads at its end, reduced to one marker object.
        Engine::SceneManager::SetSceneSource([](const std::string& name) -> std::optional<Engine::Json> {
            if (name == "Main")
                return Engine::Json::parse(R"({"format": "qov-scene", "version": 1, "name": "Main",
                                               "objects": [{"name": "MainMarker"}]})");
            return Engine::Resources::LoadJson("Scenes/" + name);
        });
    }
    // Runs one frame after loading, so stored preferences and skipped waits must be set before
    // this call. It uses EXPECT because ASSERT returns without a value and cannot be used here;
    // callers check the pointer again before using it.
    StartupLife* LoadStartup() {
        EXPECT_TRUE(Engine::SceneManager::LoadScene("Startup"));
        StepFrames(1);
        auto* life = Engine::Object::FindObjectOfType<StartupLife>();
        EXPECT_NE(life, nullptr);
        return life;
    }
    static bool InMainScene() { return Engine::GameObject::Find("MainMarker") != nullptr; }
};

TEST_F(StartupFlowTest, FirstStartAsksAgreementThenPermissionsThenLogos) {
    StartupLife* life = LoadStartup();
    ASSERT_NE(life, nullptr);
    Startup::PrivacyView* privacy = life->PrivacyView.Get();
    ASSERT_NE(privacy, nullptr);
    StepFrames(10);
    EXPECT_TRUE(privacy->gameObject()->activeSelf());
    EXPECT_FALSE(life->splashView.Get()->gameObject()->activeSelf());
    EXPECT_TRUE(Engine::Permission::Requests().empty());  // nothing asked before agreeing
    EXPECT_NE(privacy->hyperlinkText.Get()->text.find("《隐私政策》"), std::string::npos);

    privacy->OnAgreeClick();
    StepFrames(1);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(StartupLife::PRIVACY_STATE_KEY, 0), 1);
    const auto& requests = Engine::Permission::Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].permission, "android.permission.READ_PHONE_STATE");
    EXPECT_EQ(requests[1].permission, "android.permission.WRITE_EXTERNAL_STORAGE");
    EXPECT_EQ(requests[0].frame, requests[1].frame);  // all in one frame, no waiting
    EXPECT_FALSE(privacy->gameObject()->activeSelf());
    EXPECT_TRUE(life->splashView.Get()->gameObject()->activeSelf());

    // Two logos of 0.5 + 0.5 + 1 (+ 0.5 fade-out for the first): 4.5 s, then the main scene.
    StepFrames(40, 0.1f);
    // 40 steps of 0.1 s reach 4.0 s, short of 4.5 s; ten more reach 5.0 s, past it.
    EXPECT_FALSE(InMainScene());
    StepFrames(10, 0.1f);
    EXPECT_TRUE(InMainScene());
}

TEST_F(StartupFlowTest, LaterStartGoesStraightToTheLogosWithoutRequests) {
    Engine::PlayerPrefs::SetInt(StartupLife::PRIVACY_STATE_KEY, 1);
    StartupLife* life = LoadStartup();
    ASSERT_NE(life, nullptr);
    StepFrames(2);
    EXPECT_FALSE(life->PrivacyView.Get()->gameObject()->activeSelf());
    EXPECT_TRUE(life->splashView.Get()->gameObject()->activeSelf());
    StepFrames(50, 0.1f);
    EXPECT_TRUE(InMainScene());
    EXPECT_TRUE(Engine::Permission::Requests().empty());
}

TEST_F(StartupFlowTest, SkippedFixedWaitsShowEveryLogoAndReachTheMainSceneAtOnce) {
    Engine::PlayerPrefs::SetInt(StartupLife::PRIVACY_STATE_KEY, 1);
    Core::FixedWaits::SetSkipped(true);
    StartupLife* life = LoadStartup();
    ASSERT_NE(life, nullptr);
    // Both logos are still shown, one after the other, without their 4.5 s.
    std::vector<std::string> textures;
    // At most 12 frames of 0.1 s, or 1.2 s, so the flow cannot pass by waiting the full time. A
    // texture is recorded only when it differs from the last one, so a logo seen over several
    // frames counts once.
    for (int frame = 0; frame < 12 && !InMainScene(); ++frame) {
        if (auto* splash = life->splashView.Get())
            if (auto* image = splash->_rawImgLogo.Get())
                if (textures.empty() || textures.back() != image->texture) textures.push_back(image->texture);
        StepFrames(1, 0.1f);
    }
    EXPECT_TRUE(InMainScene());
    EXPECT_EQ(textures.size(), 2u);
}

TEST_F(StartupFlowTest, DecliningQuits) {
    StartupLife* life = LoadStartup();
    ASSERT_NE(life, nullptr);
    life->PrivacyView.Get()->OnDisagreeClick();
    EXPECT_TRUE(Engine::Application::isQuitRequested());
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(StartupLife::PRIVACY_STATE_KEY, 0), 0);
}

// The scale is the screen's aspect over the design's, capped at 1: 1440/1080 is 1.333, 1920/1080
// is 1.778, and their quotient is 0.75, while 2400/1080 would give 1.25. A design size of zero
// gives 1 instead of a division by zero.
TEST(StartupCanvasScaleTest, FollowsTheAspectUpToOne) {
    const Engine::Vector2Int design{1920, 1080};
    EXPECT_FLOAT_EQ(StartupLife::CanvasScale(2400, 1080, design), 1.0f);
    EXPECT_NEAR(StartupLife::CanvasScale(1440, 1080, design), 0.75f, 1e-6);
    EXPECT_FLOAT_EQ(StartupLife::CanvasScale(1920, 1080, design), 1.0f);
    EXPECT_FLOAT_EQ(StartupLife::CanvasScale(1440, 1080, {0, 0}), 1.0f);
}

TEST_F(StartupFlowTest, LogoTimingsAndRealTimeFades) {
    auto* go = Engine::GameObject::CreateUI("Splash");
    auto* splash = go->AddComponent<Startup::SplashView>();
    auto* logo = Engine::GameObject::CreateUI("Logo")->AddComponent<Engine::RawImage>();
    // Starts black because the fades run through the colour channels: 0 is faded out and 1 fully
    // shown, with alpha at 1 while the logo is white.
    logo->color = Engine::Color::black();
    splash->_rawImgLogo = Engine::Ref<Engine::RawImage>(logo);
    Startup::StartupSettings settings;
    // Each logo waits 0.5 s, fades in for 0.5 s, holds white for 1 s and, unless it is the last,
    // fades out for 0.5 s. The second logo therefore starts at 2.5 s and the third at 5 s.
    for (int i = 0; i < 3; ++i)
        settings.logos.push_back({"Logos/Publisher", 0.5f, 1.0f});
    Engine::Coroutine play = splash->StartCoroutine(splash->Play(settings));
    // 0.5 + 0.5 + 1 + 0.5 for each of the first two, 0.5 + 0.5 + 1 for the last: 7 s.
    StepFrames(1, 0.05f);
    auto* rect = dynamic_cast<Engine::RectTransform*>(logo->transform());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->sizeDelta, (Engine::Vector2{480, 160}));  // the logo's native size
    StepFrames(14, 0.05f);                                    // 0.75 s: half way through the fade-in
    EXPECT_GT(logo->color.r, 0.3f);
    EXPECT_LT(logo->color.r, 0.7f);
    StepFrames(20, 0.05f);  // 1.75 s: white, waiting
    EXPECT_FLOAT_EQ(logo->color.r, 1.0f);
    EXPECT_FLOAT_EQ(logo->color.a, 1.0f);
    StepFrames(17, 0.05f);  // 2.6 s: faded out, the second logo waiting
    EXPECT_FLOAT_EQ(logo->color.g, 0.0f);
    // 52 frames so far and 86 more make 138. The third logo turned white at 6 s and holds until 7
    // s, so the coroutine must still be running.
    StepFrames(86, 0.05f);  // 6.9 s
    EXPECT_TRUE(play.IsRunning());
    EXPECT_FLOAT_EQ(logo->color.b, 1.0f);  // the last logo is not faded out
    StepFrames(4, 0.05f);                  // 7.1 s
    EXPECT_FALSE(play.IsRunning());
}

TEST_F(StartupFlowTest, LinkClicksOpenTheirAddress) {
    auto* go = Engine::GameObject::CreateUI("Agreement");
    auto* label = go->AddComponent<Startup::HyperlinkText>();
    auto* rect = dynamic_cast<Engine::RectTransform*>(go->transform());
    ASSERT_NE(rect, nullptr);
    rect->sizeDelta = {400, 100};
    // With the pivot at the lower left corner, click positions count from there, so the single
    // text line fills y 76 to 100.
    rect->pivot = {0, 0};
    label->fontSize = 20;  // ASCII cells 10 wide, lines 24 high from the top
    label->text = "Read <a href=https://example.com/terms><color=#FF0000>the terms</color></a> now";
    auto* view = go->AddComponent<Startup::PrivacyView>();
    view->hyperlinkText = Engine::Ref<Startup::HyperlinkText>(label);
    Startup::StartupSettings settings;
    settings.privacyContent = label->text;
    view->Init(settings);

    const auto links = label->Links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].content, "the terms");
    // The link starts after the 5 characters of "Read " and has 9 characters, so it covers x 50 to
    // 140.
    EXPECT_EQ(links[0].begin, 5u);
    Engine::PointerEventData click;
    click.position = {60, 90};  // on "the"
    label->OnPointerClick(click);
    EXPECT_TRUE(Log().Contains("https://example.com/terms"));
    EXPECT_EQ(OpenedUrls(), std::vector<std::string>{"https://example.com/terms"});
    // One miss on "Read", one below the text line and one beyond the 400 wide box; none may open
    // an address.
    for (Engine::Vector2 elsewhere :
         {Engine::Vector2{20, 90}, Engine::Vector2{60, 30}, Engine::Vector2{500, 90}}) {
        click.position = elsewhere;
        label->OnPointerClick(click);
    }
    EXPECT_EQ(OpenedUrls().size(), 1u);
    EXPECT_NE(label->RenderedText().find(">the terms</color>"), std::string::npos);
}

// The steps depend on their order, because the colour is shared static state: blue before a
// registration, red after one, and still red when the given colour is empty or unreadable.
TEST_F(StartupFlowTest, LinkColourFromTheRegistration) {
    EXPECT_EQ(Startup::HyperlinkText::InnerTextClolr(), Engine::Color::blue());
    Startup::HyperlinkText::RegisterClickCallback(nullptr, "FF0000");
    EXPECT_EQ(Startup::HyperlinkText::InnerTextClolr(), Engine::Color::red());
    Startup::HyperlinkText::RegisterClickCallback(nullptr, "");
    Startup::HyperlinkText::RegisterClickCallback(nullptr, "not a colour");
    EXPECT_EQ(Startup::HyperlinkText::InnerTextClolr(), Engine::Color::red());
}

TEST_F(StartupFlowTest, LinksAreDrawnInTheLinkColour) {
    auto* label = Engine::GameObject::CreateUI("Agreement")->AddComponent<Startup::HyperlinkText>();
    label->text = "读<a href=https://example.com/terms>协议</a>完";
    auto provider = Engine::TextRender::MakeProvider();
    std::vector<std::array<int, 3>> colours;
    // One quad comes out per visible character and none for the tags, so four characters give four
    // colours, with the two inside the link in blue.
    for (const auto& q : provider.layout(*label, 400, 100))
        colours.push_back({q.r, q.g, q.b});
    EXPECT_EQ(colours,
              (std::vector<std::array<int, 3>>{{255, 255, 255}, {0, 0, 255}, {0, 0, 255}, {255, 255, 255}}));
}

TEST_F(StartupFlowTest, ExternalStorageRequests) {
    Engine::DeviceProfile profile = Engine::Device::Profile();
    profile.permissions[Startup::PermissionHelper::WRITE_EXTERNAL_STORAGE] =
        Engine::PermissionAnswer::Granted;
    Engine::Device::SetProfile(profile);
    EXPECT_TRUE(Startup::PermissionHelper::RequestExternalStorage());
    EXPECT_TRUE(Engine::Permission::Requests().empty());
    EXPECT_TRUE(Startup::PermissionHelper::IsHasNetworking());

    profile.permissions.clear();
    profile.permissions[Startup::PermissionHelper::READ_PHONE_STATE] =
        Engine::PermissionAnswer::DenyOnRequest;
    Engine::Device::SetProfile(profile);
    // The answer is false although the player will agree: the two requests have only been sent,
    // and the grant shows after the next frame.
    EXPECT_FALSE(Startup::PermissionHelper::RequestExternalStorage());
    ASSERT_EQ(Engine::Permission::Requests().size(), 2u);
    EXPECT_EQ(Engine::Permission::Requests()[0].permission, Startup::PermissionHelper::READ_EXTERNAL_STORAGE);
    StepFrames(1);
    EXPECT_TRUE(Startup::PermissionHelper::IsHasStorageWrite());  // the player agreed
    Engine::Permission::RequestUserPermission(Startup::PermissionHelper::READ_PHONE_STATE);
    StepFrames(2);
    EXPECT_FALSE(Startup::PermissionHelper::IsHasPhoneInfo());
}

// Each text parses as JSON, so the refusal comes from FromJson. In turn: another version, an
// unknown key, a resolution with one number, a logo without a texture, a negative delay, and
// permissions given as a plain string.
TEST(StartupSettingsTest, RefusesWhatItCannotUse) {
    const char* cases[] = {
        R"({"format": "qov-startup-settings", "version": 2})",
        R"({"format": "qov-startup-settings", "version": 1, "extra": 1})",
        R"({"format": "qov-startup-settings", "version": 1, "resolution": [1920]})",
        R"({"format": "qov-startup-settings", "version": 1, "logos": [{"transition": 1}]})",
        R"({"format": "qov-startup-settings", "version": 1, "logos": [{"texture": "a", "delay": -1}]})",
        R"({"format": "qov-startup-settings", "version": 1, "permissions": "all"})",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_EQ(Startup::StartupSettings::FromJson(Engine::Json::parse(text), &error), nullptr) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    // Format and version alone are enough; the other values take their defaults.
    const auto sample = Startup::StartupSettings::FromJson(
        Engine::Json::parse(R"({"format": "qov-startup-settings", "version": 1})"), &error);
    ASSERT_NE(sample, nullptr) << error;
    EXPECT_TRUE(sample->isShowLogo);
    EXPECT_TRUE(sample->loadSceneName.empty());
}

}  // namespace

namespace {
class BeginLogosTest : public QovTest::EngineTest {};

TEST_F(BeginLogosTest, RemovesItsLogoAndItselfWithoutPlaying) {
    auto* holder = Engine::GameObject::CreateUI("LogoHolder");
    auto* image = Engine::GameObject::CreateUI("Logo", holder)->AddComponent<Engine::RawImage>();
    auto* logos = Engine::GameObject::Create("Begin")->AddComponent<Startup::BeginLogos>();
    logos->isShowLogo = false;
    logos->_rawImgLogo = Engine::Ref<Engine::RawImage>(image);
    // The handles report null once their objects are destroyed; the raw pointers would dangle, so
    // they are not used after the frame. The logo's parent goes too, not just the image.
    Engine::Ref<Startup::BeginLogos> handle(logos);
    Engine::Ref<Engine::GameObject> holderHandle(holder);
    StepFrames(1);
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(holderHandle.Get(), nullptr);
}
}  // namespace
