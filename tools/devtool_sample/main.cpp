// Sample host of the developer tool: runs the engine loop with the sample UI and prints the
// page address to open (it carries the run's access token).
//   devtool_sample [--port N] [--address A] [--seconds S] [--token T]
// --port 0 picks a free port; --seconds 0 (the default) runs until interrupted; --token keeps
// the access token of an earlier run, so that a page left open reconnects (default: a new one).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "SamplePages.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "devtool/APIResult.h"
#include "devtool/DevToolService.h"
#include "devtool/DevToolUISample.h"
#include "devtool/DevToolUISetttings.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/Time.h"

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
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--port")
            port = std::atoi(argv[i + 1]);
        else if (key == "--address")
            address = argv[i + 1];
        else if (key == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (key == "--token")
            DevToolUISetttings::SetAccessToken(argv[i + 1]);
        else {
            std::fprintf(stderr,
                         "usage: devtool_sample [--port N] [--address A] [--seconds S] [--token T]\n");
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // The log file goes to a folder of its own under the system's temp folder.
    Engine::DeviceProfile profile;
    profile.persistentDataPath = (std::filesystem::temp_directory_path() / "qov-devtool-sample").string();
    Engine::Device::SetProfile(profile);
    Core::Logger::Init(Engine::Application::persistentDataPath());
    Common::Observable::OnAppQuit.Add(&Core::Logger::OnApplicationQuit);
    Engine::Application::SetTargetFrameRate(30);
    Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
    DevToolSample::RecentLog::Start();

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
