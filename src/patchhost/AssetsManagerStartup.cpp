// The start-up half of AssetsManager: the remote JSON checks and the hand-over to the patch
// host. It lives in the front library because it shows boxes and quits the application.
#include <charconv>
#include <stdexcept>
#include <vector>

#include "app/App.h"
#include "app/AppConfig.h"
#include "content/AssetsManager.h"
#include "content/PatchUpdater.h"
#include "core/Logger.h"
#include "core/StageClock.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Json.h"
#include "engine/JsonParse.h"
#include "engine/Log.h"
#include "network/WebHelper.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "patchhost/PackageUpdater.h"
#include "sdk/SdkManager.h"
#include "util/StringHelper.h"

namespace Core {

namespace {

// Shows a box with a localised text and no actions and waits until it is closed.
Async::Task<void> ShowAndWait(const char* text) {
    if (auto* box = HotUpdateMsgBoxPanel::Instance()) {
        box->Show(StringHelper::ToLanguage(text), nullptr, nullptr);
        co_await HotUpdateMsgBoxPanel::WaitClosed();
    }
}

// "1.2.10" -> {1, 2, 10}; every component decimal digits that fit a signed 32-bit integer, or
// empty, which counts as 0 ("1.2." is {1, 2, 0}), as it does when the digits are read whole.
std::vector<std::int32_t> VersionComponents(std::string_view version) {
    std::vector<std::int32_t> components;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = version.find('.', start);
        const std::string_view part =
            version.substr(start, dot == std::string_view::npos ? dot : dot - start);
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        const bool digitsOnly = part.find_first_not_of("0123456789") == std::string_view::npos;
        if (!digitsOnly || (!part.empty() && (error != std::errc() || end != part.data() + part.size()))) {
            throw std::invalid_argument("the version \"" + std::string(version) +
                                        "\" is not in a correct format");
        }
        components.push_back(value);
        if (dot == std::string_view::npos) {
            return components;
        }
        start = dot + 1;
    }
}

// Component by component; missing components count as 0.
int CompareVersions(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::int32_t x = i < a.size() ? a[i] : 0;
        const std::int32_t y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace

Async::Task<void> AssetsManager::Initialise(std::shared_ptr<Startup::AppConfig> config) {
    if (m_isInitialised) {
        co_return;
    }
    if (!config) {
        throw std::invalid_argument("AssetsManager.Initialise needs the application configuration");
    }
    co_await DownloadRemoteConfig();
    StageClock::Mark(LaunchMark::REMOTE_JSON);
    if (!RemoteJson()) {
        throw std::runtime_error("初始化Remote文件失败");
    }
    // A box that ended in a quit (failing or maintained server, empty answer) stops here.
    if (Engine::Application::isQuitRequested()) {
        co_return;
    }
    config->isDevelopment = false;
    auto* updater = Engine::GameObject::Create("Updater")->AddComponent<PackageUpdater>();
    co_await updater->InitializeAsync(config);
    SetRemoteResVer(PatchUpdater::ResourceVersion());
    Engine::Object::Destroy(updater);
    Logger::LogFormat(Engine::Color::green(), "资源加载模式 isDevelopment: {0}", config->isDevelopment);
    m_isInitialised = true;
}

Async::Task<void> AssetsManager::DownloadRemoteConfig() {
    const auto config = Startup::App::Config();
    if (!config) {
        throw std::runtime_error("no application configuration");
    }
    std::string text;
    try {
        text = co_await GetRemoteJson(config->RemoteChannel);
    } catch (const Helper::WebRequestException& e) {
        // No box here: the start-up sequence's failure box tells the player, and the log keeps
        // what went wrong (an HTTP status reads "HTTP/1.1 404", a lost connection curl's text).
        SetRemoteJson(std::nullopt);
        Logger::LogError(std::string("remote JSON request failed: ") + e.what());
        throw;
    }
    SetRemoteJson(text);
    if (text.empty()) {
        co_await ShowAndWait("未连接到服务器");
        Startup::App::Quit();
        co_return;
    }
    const Engine::Json json = Engine::ParseJson(text);
    const auto state = json.is_object() ? json.find("state") : json.end();
    if (json.is_object() && state != json.end() && state->is_number_integer()) {
        const auto value = state->get<std::int64_t>();
        if (value == 1 || value == 2) {
            co_await ShowAndWait(value == 1 ? "服务器异常"
                                            : "服务器维护中  请耐心等待一段时间后再登录，谢谢您的理解");
            Startup::App::Quit();
            co_return;
        }
    }
    std::string clientVersion;
    if (json.is_object()) {
        const auto version = json.find("clientVersion");
        if (version != json.end() && version->is_string()) {
            clientVersion = version->get<std::string>();
        }
    }
    co_await CheckVerify(clientVersion);
}

Async::Task<std::string> AssetsManager::GetRemoteJson(Startup::RemoteChannel type) {
    const std::string url = remoteBaseUrl + std::string(Startup::ToString(type));
    Engine::Debug::Log(url);
    co_return co_await Helper::WebHelper::GetWebContent(url);
}

Async::Task<void> AssetsManager::CheckVerify(std::string gateFileClientersion) {
    if (gateFileClientersion.empty()) {
        co_return;
    }
    const auto local = VersionComponents(Engine::Application::version());
    const auto remote = VersionComponents(gateFileClientersion);
    if (CompareVersions(local, remote) >= 0) {
        co_return;
    }
    SetRemoteJson(std::nullopt);
    co_await ShowAndWait("当前版本过低,请下载最新版本进行游玩");
    SdkManager::Ins()->OpenTapTapForum();
    Startup::App::Quit();
}

}  // namespace Core
