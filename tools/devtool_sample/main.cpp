// Sample host of the developer tool: runs the engine loop with the sample UI and prints the
// page address to open (it carries the run's access token).
//   devtool_sample [--port N] [--address A] [--seconds S] [--token T] [--data DIR] [--framework]
// --port 0 picks a free port; --seconds 0 (the default) runs until interrupted; --token keeps
// the access token of an earlier run, so that a page left open reconnects (default: a new one).
// --framework starts the tool as the game does, through the publisher framework's host, with
// the framework pages and processors beside the sample pages (on 127.0.0.1 only).
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "OptionParser.h"
#include "SamplePages.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "devtool/DevToolService.h"
#include "devtool/DevToolUISetttings.h"
#include "devtool/imgui/DevToolUISample.h"
#include "devtool/messages/APIResult.h"
#include "devtoolpages/FrameworkDevTool.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "qovfx/QOVApp.h"
#include "qovfx/QOVDevTool.h"
#include "qovfx/Sandbox.h"

using namespace QOV::DevTool;

namespace {
void OnSignal(int) {
    Engine::Application::Quit();
}
}  // namespace

int main(int argc, char** argv) {
    int port = 5566;
    std::optional<std::string> address;
    double seconds = 0;
    std::string token;
    bool framework = false;
    std::string dataDir =
        (std::filesystem::temp_directory_path() / ("qov-devtool-sample-" + std::to_string(::getuid())))
            .string();
    Tools::OptionParser parser("devtool_sample",
                               "Runs the developer tool with the sample pages and prints the page address.");
    parser.Port("--port", "port to listen on (0: any free one; taken: the next ones)", port)
        .Address("--address", "ADDR",
                 "address to bind and show (default 127.0.0.1; 0.0.0.0: every interface)", address)
        .Number("--seconds", "S", "run this long (0: until interrupted)", 0, 1e9, seconds)
        .Text("--token", "T", "access token to keep from an earlier run (16 characters or more)", token)
        .Text("--data", "DIR", "folder of the log file (made owner-only when missing)", dataDir)
        .Flag("--framework",
              "start the tool through the publisher framework, with the framework pages (127.0.0.1)",
              framework);
    if (auto exit = parser.Parse(argc, argv)) return *exit;
    if (!token.empty()) DevToolUISetttings::SetAccessToken(token);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // The log file goes to a folder of the user's own (under the system's temp folder unless
    // told otherwise); a folder there that someone else made is not used.
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    struct stat info {};
    if (::stat(dataDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        std::fprintf(stderr, "devtool_sample: data folder %s is not a folder of this user\n",
                     dataDir.c_str());
        return 1;
    }
    ::chmod(dataDir.c_str(), 0700);
    Engine::DeviceProfile profile;
    profile.persistentDataPath = dataDir;
    profile.devToolEnabled = framework;  // the native side's switch
    Engine::Device::SetProfile(profile);
    Core::Logger::Init(Engine::Application::persistentDataPath());
    Common::Observable::OnAppQuit.Add(&Core::Logger::OnApplicationQuit);
    Engine::Application::SetTargetFrameRate(30);
    Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
    DevToolSample::RecentLog::Start();

    if (framework) {
        // The game's way: the framework's option and the native flag, then its initialisation.
        Qovfx::Sandbox::MutableConfig().devTool = {true, port};
        for (auto& page : DevToolSample::Pages())
            Qovfx::QOVDevTool::MarkPage(std::move(page));
        QOV::DevTool::Framework::Install();
        Qovfx::QOVDevTool::SetOnStarted([](const std::string& page) {
            std::printf("DEVTOOL_PAGE %s\n", page.c_str());
            std::fflush(stdout);
        });
        Qovfx::QOVApp::Init();
        if (Qovfx::QOVDevTool::PageAddress().empty()) {
            std::fprintf(stderr, "devtool_sample: the server could not start\n");
            return 1;
        }
        Engine::Runtime::Run({.maxSeconds = seconds});  // the framework destroys the tool at quit
        return 0;
    }

    DevToolUISetttings::SetLogCallbackHook([](const std::string& msg, bool isError) {
        if (isError)
            Core::Logger::LogError(msg);
        else if (msg != "send framedata")  // once per sent frame: too chatty for the console
            Core::Logger::Log(msg);
    });
    DevToolUISetttings::SetShowToastHook([](const std::string& title, const std::string& content) {
        std::printf("%s: %s\n", title.c_str(), content.c_str());
        std::fflush(stdout);
    });

    DevToolUISample sample;
    sample.RegisterPages(DevToolSample::Pages());
    auto service = DevToolService::Create(&sample, port, address);
    if (!service->render()->socket().IsListening()) {
        std::fprintf(stderr, "devtool_sample: the server could not start\n");
        return 1;
    }
    std::printf("DEVTOOL_PAGE %s\n", service->render()->socket().getPageAddress().c_str());
    std::fflush(stdout);

    // "refl" requests of type "Sample": method "Echo" answers its parameters, "Time" the game time.
    DevToolService* host = service.get();
    service->SetOnProcessEvalRefl([host](const UIEvalRefl& refl, const UIEvalData& data) {
        if (refl.type != "Sample") return false;
        if (refl.method == "Echo") {
            host->SendEvalResult(data, APIResult::Success(refl.param).ToJsonValue());
            return true;
        }
        if (refl.method == "Time") {
            // Game state is read on the main thread; the answer may leave from there.
            Common::Observable::NextFrame([host, data] {
                host->SendEvalResult(data, APIResult::Success(Json(Engine::Time::time())).ToJsonValue());
            });
            return true;
        }
        return false;
    });
    service->SetOnProcessAPIMsg([host](const UIEvalAPIMsg& msg, const UIEvalData& data) {
        if (msg.protocol != "sample") return false;
        host->SendEvalResult(
            data, APIResult::Success(Json{{"method", msg.method}, {"param", msg.param}}).ToJsonValue());
        return true;
    });

    Common::Observable::OnUpdate.Add([host] { host->Update(); });
    Common::Observable::DelayLoop(2.0f, [] { Core::Logger::Log("heartbeat", Engine::Time::frameCount()); });
    Engine::Runtime::Run({.maxSeconds = seconds});
    service->Destroy();
    return 0;
}
