// The client: boots the engine on the sample content, loads the main scene (root behaviour,
// per-frame hub) and runs frames in real time until the game quits or the demo time is up.
#include <filesystem>

#include "ClientOptions.h"
#include "DemoSession.h"
#include "app/App.h"
#include "content/front/ScriptBindings.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/DeviceProfile.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/audio/AudioSystem.h"
#include "launch/RegisterAllComponents.h"
#include "launch/StartupSequence.h"

namespace {

void RegisterComponents() {
    Startup::RegisterAllComponents();
    Core::AddContentFrontScriptBindings();
}

// A few seconds of the run-time services: a repeating timer, a frame hook and log lines.
void StartDemoActivity() {
    auto frames = std::make_shared<int>(0);
    Common::Observable::OnUpdate.Add([frames] { ++*frames; });
    Common::Observable::DelayLoop(1.0f, [frames] {
        Core::Logger::Log("tick", Engine::Time::frameCount(), *frames, Common::Observable::TimerCount());
    });
    Common::Observable::Delay(0.5f, [] { Core::Logger::LogWarning("half a second in"); });
    Common::Observable::OnAppQuit.Add([] { Engine::Debug::Log("quit hook ran"); });
}

}  // namespace

int main(int argc, char** argv) {
    Client::ClientOptions defaults;
    defaults.sampleDir = QOV_SAMPLE_DIR;
    defaults.dataDir = (std::filesystem::current_path() / "qov-data").string();
    const auto parsed = Client::ParseClientOptions(argc, argv, defaults);
    if (const int* exit = std::get_if<int>(&parsed)) return *exit;
    const auto* options = &std::get<Client::ClientOptions>(parsed);

    Engine::DeviceProfile profile;
    profile.persistentDataPath = options->dataDir;
    profile.streamingAssetsPath = options->sampleDir + "/StreamingAssets";
    Engine::Device::SetProfile(profile);
    Engine::Resources::SetRoot(options->sampleDir + "/BuiltinResources");
    RegisterComponents();
    Startup::StartupSequence::Install();  // App::Init runs the start-up sequence
    // The sound device when one opens; headless machines get the null output (clock only).
    Engine::AudioSystem::Start(Engine::AudioOutput::Auto);

    if (!Engine::SceneManager::LoadScene("Main")) return 1;
    StartDemoActivity();
    int exitCode = 0;
    {
        Client::DemoSession demo({options->sampleDir, options->dataDir});
        demo.Begin();
        Engine::Runtime::Run({.maxSeconds = options->runSeconds});
        if (!demo.Succeeded()) {
            Engine::Debug::LogError("the demo session did not complete");
            exitCode = 1;
        }
    }
    Engine::Debug::Log("client stopped after " + std::to_string(Engine::Time::frameCount()) + " frames");
    return exitCode;
}
