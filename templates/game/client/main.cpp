// My game's launcher, built from the framework's launcher pieces: the command line of the
// framework's client (--dev, --watch, --devtool, --data, ...), the local content and game
// servers over this game's folder, the terminal front end, then the startup scene; the game's
// scripts (game/hotfix) take over at "Hotfix.Global"."Startup".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "ClientOptions.h"
#include "core/FixedWaits.h"
#include "dev/DevSession.h"
#include "dev/LogEcho.h"
#include "devtool/DevToolUISetttings.h"
#include "devtoolpages/FrameworkDevTool.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/audio/AudioSystem.h"
#include "launch/Launcher.h"
#include "launch/RegisterAllComponents.h"
#include "launch/StartupSequence.h"
#include "network/NetworkManager.h"
#include "packages/PackageSystem.h"
#include "patchhost/ScriptBindings.h"
#include "qovfx/QOVDevTool.h"
#include "qovfx/Sandbox.h"
#include "terminal/TerminalFront.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "my_game: %s\n", message.c_str());
    return Client::EXIT_FAILED;
}

void EnableDevTool() {
    QOV::DevTool::DevToolUISetttings::SetPageFolder(MY_GAME_DEVTOOL_PAGE);
    Qovfx::Sandbox::MutableConfig().devTool.enabled = true;
    QOV::DevTool::Framework::Install();
    Qovfx::QOVDevTool::SetOnStarted([](const std::string& page) {
        std::printf("developer tool: %s\n", page.c_str());
        std::fflush(stdout);
    });
}

}  // namespace

int main(int argc, char** argv) {
    Client::ClientOptions defaults;
    defaults.sampleDir = MY_GAME_FOLDER;
    defaults.dataDir = (std::filesystem::current_path() / "my-game-data").string();
    const auto parsed = Client::ParseClientOptions(argc, argv, defaults);
    if (const int* exit = std::get_if<int>(&parsed)) return *exit;
    const Client::ClientOptions options = std::get<Client::ClientOptions>(parsed);

    Engine::DeviceProfile profile;
    profile.persistentDataPath = options.dataDir;
    profile.streamingAssetsPath = (std::filesystem::path(options.dataDir) / "StreamingAssets").string();
    profile.devToolEnabled = options.devtool;
    Engine::Device::SetProfile(profile);
    const std::filesystem::path own = std::filesystem::path(options.sampleDir) / "BuiltinResources";
    Engine::Resources::SetRoot(std::filesystem::is_directory(own) ? own.string()
                                                                  : MY_GAME_FRAMEWORK_RESOURCES);
    Engine::LogEvents::SetConsoleOutput(options.log);
    Startup::RegisterAllComponents();
    Core::AddContentFrontScriptBindings();
    Startup::StartupSequence::Install();
    if (options.devtool) EnableDevTool();
    Core::FixedWaits::SetSkipped(options.dev);
    Client::PrepareAssembly(options.sampleDir, options.dev);
    const Client::LogEcho echo(options.log || options.quiet ? Client::LogEcho::Level::Off
                               : options.dev                ? Client::LogEcho::Level::Warnings
                                                            : Client::LogEcho::Level::Errors);

    int exitCode = Client::EXIT_QUIT;
    {
        Client::Launcher launcher(options);
        if (const int failed = launcher.Prepare(); failed != 0) return failed;
        Engine::AudioSystem::Start(Engine::AudioOutput::Auto);
        Client::TerminalFront front({.answerYes = options.yes,
                                     .declinePrivacy = options.declinePrivacy,
                                     .showGameLog = !options.log});
        std::optional<Client::DevSession> dev;
        if (options.dev) dev.emplace(options.sampleDir, options.watch);
        if (!Engine::SceneManager::LoadScene("Startup")) return Fail("no startup scene");
        const auto start = std::chrono::steady_clock::now();
        Engine::Runtime::Run({.maxSeconds = options.runSeconds});
        if (front.DeclinedPrivacy() || front.AnsweredNo()) {
            exitCode = Client::EXIT_DECLINED;
        } else if (!Startup::StartupSequence::HandedOver()) {
            exitCode =
                Fail("the start-up failed before the game started (see " + options.dataDir + "/Log.txt)");
        } else if (dev) {
            const double ran =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            Client::DevSession::KeepRunning(options.runSeconds > 0 ? std::max(0.001, options.runSeconds - ran)
                                                                   : 0);
        }
        Network::NetworkManager::Main().CloseConnection("client stopped", false);
        Packages::PackageSystem::Shutdown();
    }
    return exitCode;
}
