// The client: the sample game's launcher. It publishes the sample content on local servers
// (or points at outside ones), loads the startup scene (privacy agreement, permissions,
// logos), which loads the main scene, whose App runs the start-up sequence up to the game's
// entry; the game then runs and quits by itself. The terminal front end shows the screens,
// progress and prompts. Exit statuses: ClientOptions.h.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "ClientOptions.h"
#include "GameFailureWatch.h"
#include "StandardDescriptors.h"
#include "content/RenderSprites.h"
#include "core/FixedWaits.h"
#include "dev/DevSession.h"
#include "dev/LogEcho.h"
#include "devtool/DevToolUISetttings.h"
#include "devtoolpages/FrameworkDevTool.h"
#include "display/ClientDisplay.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/audio/AudioSystem.h"
#include "launch/Launcher.h"
#include "launch/RegisterAllComponents.h"
#include "launch/SampleLocation.h"
#include "launch/StartupSequence.h"
#include "network/NetworkManager.h"
#include "packages/PackageSystem.h"
#include "patchhost/ScriptBindings.h"
#include "qovfx/QOVDevTool.h"
#include "qovfx/Sandbox.h"
#include "terminal/TerminalFront.h"

namespace {

int Report(int code, const std::string& message) {
    std::fprintf(stderr, "qov_client: %s\n", message.c_str());
    return code;
}

// Whether the application asked to quit before --seconds ran out (the frame loop asks too
// when the time is up): the first frame end that sees a quit request, against the deadline.
class QuitWatch {
public:
    explicit QuitWatch(double runSeconds)
        : m_start(Engine::Time::realtimeSinceStartup()), m_limit(runSeconds) {
        m_hook = Engine::Runtime::AddStageHook(Engine::FrameStage::LateUpdate, [this] {
            if (m_seen || !Engine::Application::isQuitRequested()) return;
            m_seen = true;
            m_beforeLimit = m_limit <= 0 || Engine::Time::realtimeSinceStartup() - m_start < m_limit;
        });
    }
    ~QuitWatch() { Engine::Runtime::RemoveStageHook(m_hook); }
    QuitWatch(const QuitWatch&) = delete;
    QuitWatch& operator=(const QuitWatch&) = delete;
    bool QuitInTime() const { return m_seen && m_beforeLimit; }

private:
    double m_start;
    double m_limit;
    int m_hook = 0;
    bool m_seen = false;
    bool m_beforeLimit = false;
};

// How the run ended, as an exit status (ClientOptions.h) with one line on stderr unless 0.
int Outcome(const Client::TerminalFront& front, const QuitWatch& quit,
            const Client::GameFailureWatch& failure, const Client::ClientOptions& options) {
    if (front.DeclinedPrivacy()) return Report(Client::EXIT_DECLINED, "the privacy agreement was declined");
    if (!quit.QuitInTime()) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", options.runSeconds);
        return Report(Client::EXIT_FAILED, std::string("the game did not quit within --seconds ") + seconds);
    }
    if (!front.GaveUp().empty())
        return Report(Client::EXIT_FAILED,
                      "--yes gave up after " + std::to_string(Client::Prompter::AUTO_RETRIES) +
                          " retries: " + front.GaveUp().substr(0, front.GaveUp().find('\n')));
    if (!failure.Failure().empty())
        return Report(Client::EXIT_FAILED, "the game ended on an error: " + failure.Failure());
    if (front.QuitForLackOfChoices())
        return Report(Client::EXIT_DECLINED, "the input ended while the game waited for a choice");
    if (Startup::StartupSequence::HandedOver()) return Client::EXIT_QUIT;
    if (front.AnsweredNo())
        return Report(Client::EXIT_DECLINED,
                      "the player declined; the application quit before the game started");
    return Report(Client::EXIT_FAILED,
                  "the start-up failed before the game started (see " + options.dataDir + "/Log.txt)");
}

// --devtool: the publisher framework starts the developer tool when the store SDK starts
// (its option and the native side's flag both on); the page address, with its access token,
// goes to stdout once the server listens.
// The tool's own console lines (the address again, the raw text of browser events) show only
// with --log, so the terminal keeps one address line.
void EnableDevTool(bool consoleLines, const std::string& sampleDir) {
    if (const std::string page = Client::FindDevToolPage(sampleDir); !page.empty())
        QOV::DevTool::DevToolUISetttings::SetPageFolder(page);
    QOV::DevTool::DevToolUISetttings::SetConsoleHook([consoleLines](const std::string& line) {
        if (consoleLines) std::printf("%s\n", line.c_str());
    });
    Qovfx::Sandbox::MutableConfig().devTool.enabled = true;
    QOV::DevTool::Framework::Install();
    Qovfx::QOVDevTool::SetOnStarted([](const std::string& page) {
        std::printf("developer tool: %s\n", page.c_str());
        std::fflush(stdout);
    });
}

}  // namespace

int main(int argc, char** argv) {
    Tools::OpenClosedStandardDescriptors();  // before anything below opens a file
    Client::ClientOptions defaults;
    defaults.sampleDir = Client::DefaultSampleFolder();
    defaults.dataDir = (std::filesystem::current_path() / "qov-data").string();
    const auto parsed = Client::ParseClientOptions(argc, argv, defaults);
    if (const int* exit = std::get_if<int>(&parsed)) return *exit;
    const Client::ClientOptions options = std::get<Client::ClientOptions>(parsed);

    Engine::DeviceProfile profile;
    profile.persistentDataPath = options.dataDir;
    profile.streamingAssetsPath = (std::filesystem::path(options.dataDir) / "StreamingAssets").string();
    profile.devToolEnabled = options.devtool;
    Engine::Device::SetProfile(profile);
    Engine::Resources::SetRoot(options.sampleDir + "/BuiltinResources");
    // The front end owns the console; the engine log still reaches Log.txt in the data folder.
    Engine::LogEvents::SetConsoleOutput(options.log);
    Startup::RegisterAllComponents();
    Core::InstallRenderSprites();
    Core::AddContentFrontScriptBindings();
    Startup::StartupSequence::Install();  // the main scene's App::Init runs the start-up sequence
    if (options.devtool) EnableDevTool(options.log, options.sampleDir);
    // --dev: no fixed waits and the assembly built from the sources; otherwise a stale one is named.
    Core::FixedWaits::SetSkipped(options.dev);
    Client::PrepareAssembly(options.sampleDir, options.dev);
    const Client::LogEcho echo(options.log || options.quiet ? Client::LogEcho::Level::Off
                               : options.dev                ? Client::LogEcho::Level::Warnings
                                                            : Client::LogEcho::Level::Errors);

    int exitCode = 0;
    {
        Client::Launcher launcher(options);
        if (const int failed = launcher.Prepare(); failed != 0) return failed;
        // The sound device when one opens; headless machines get the null output (clock only).
        Engine::AudioSystem::Start(Engine::AudioOutput::Auto);
        Client::TerminalFront front({.answerYes = options.yes,
                                     .declinePrivacy = options.declinePrivacy,
                                     .showGameLog = !options.log,
                                     .playFile = options.playFile,
                                     .yesPlayFile = options.sampleDir + "/play/yes.txt"});
        const Client::ClientDisplay display(options);
        if (!Engine::SceneManager::LoadScene("Startup"))
            return Report(Client::EXIT_FAILED, "no startup scene");
        std::optional<Client::DevSession> dev;
        if (options.dev) dev.emplace(options.sampleDir, options.watch);
        const QuitWatch quit(options.runSeconds);
        const Client::GameFailureWatch failure;
        const auto runStart = std::chrono::steady_clock::now();
        Engine::Runtime::Run({.maxSeconds = options.runSeconds});
        exitCode = Outcome(front, quit, failure, options);
        if (dev && exitCode == Client::EXIT_QUIT) {
            const double ran =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
            Client::DevSession::KeepRunning(options.runSeconds > 0 ? std::max(0.001, options.runSeconds - ran)
                                                                   : 0);
        }
        Network::NetworkManager::Main().CloseConnection("client stopped", false);
        Packages::PackageSystem::Shutdown();
    }
    return exitCode;
}
