// Launch to "Hotfix.Global"."Startup" with the patch already current, in-process: the startup
// scene (agreement already accepted, the logos), the main scene, the start-up sequence against
// a content server and a game server on loopback, the hot-fix entry. A first launch fills the
// content cache; every measured launch finds nothing to download.
//
// Figure: the launch time beyond the fixed waits (logos, the patch flow's half-second waits,
// the 1000 ms hand-over wait), each wait measured on the stage clock from its start to the
// frame that resumes after it, and each stage's share. Goal: <= 150 ms. Two frame drivers:
// "paced" runs frames at the configured frame rate as the client does (every frame a stage
// needs costs a whole frame interval), "unpaced" runs them back to back (the work alone).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "ContentServer.h"
#include "GameServer.h"
#include "Goal.h"
#include "app/App.h"
#include "app/AppConfig.h"
#include "content/AssetsManager.h"
#include "core/StageClock.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "launch/LaunchTrace.h"
#include "launch/RegisterAllComponents.h"
#include "launch/StartupSequence.h"
#include "network/NetworkManager.h"
#include "packages/PackageSystem.h"
#include "packages/formats/Ed25519.h"
#include "packages/publishing/Packer.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "patchhost/PackageUpdater.h"
#include "patchhost/ScriptBindings.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Compared with the mean launch, not the best one. It affects only what is printed: main returns 0
// either way.
constexpr double kGoalMs = 150;
// Wall-clock limit for one launch, counted from the loading of the startup scene, so the fixed
// waits use it up too.
constexpr double kLaunchTimeoutSeconds = 60;

// Reads in binary mode so that the bytes arrive unchanged. A file that can't be opened gives an
// empty string, not an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample content packed and served, the remote JSON naming the game server, both servers
// on free loopback ports; one data folder kept across launches (cache, preferences, log).
struct Fixture {
    fs::path sample = QOV_SAMPLE_DIR;
    // The process id keeps two runs at the same time from sharing, or deleting, each other's
    // folder.
    fs::path root = fs::temp_directory_path() / ("qov-bench-launch-" + std::to_string(::getpid()));
    std::string publicKeyPem;
    std::string error;
    std::unique_ptr<ContentServer::Server> contentServer;
    std::unique_ptr<GameServer::Server> gameServer;

    // A failed step leaves its reason in error and returns early, with the servers still null, so
    // error must be checked before anything else in the fixture is used.
    Fixture() {
        fs::remove_all(root);
        fs::create_directories(root / "data");
        Engine::Resources::SetRoot((sample / "BuiltinResources").string());
        const auto config = Startup::AppConfig::Load("AppConfig", &error);
        if (!config) return;
        // Channel and version each serve twice: they go into the packer's options and again into
        // the remote JSON, as its file name and its clientVersion. Both uses must agree, so they
        // are taken once here.
        const std::string channel(Startup::ToString(config->RemoteChannel));
        const std::string version = Engine::Application::version();
        Packages::PackerOptions pack;
        pack.sourceRoot = (sample / "content/Assets/Bundles").string();
        pack.rulesText = ReadText(sample / "content/PackRules.txt");
        pack.outputRoot = (root / "www").string();
        pack.channel = channel;
        pack.appVersion = version;
        // A new key pair for each run: the private half goes to the packer and the public half to
        // the updater's settings in Launch, so packages and key always come from the same fixture.
        std::tie(pack.privateKeyPem, publicKeyPem) = Packages::Ed25519::GenerateKeyPair();
        if (auto packed = Packages::Pack(pack); !packed) {
            error = "packing the sample content failed: " + packed.Error();
            return;
        }
        GameServer::GameServerOptions options;
        options.heartbeatPeriodMs = 1000;
        const fs::path rules = sample / "GameServer/rules.txt";
        // The sample's own reply table is used when it exists; otherwise two fixed replies stand
        // in, for login and hotfix_hello.
        if (fs::exists(rules)) {
            options.rules = GameServer::ParseReplyTable(ReadText(rules));
        } else {
            options.rules["login"] = {GameServer::ReplyRule::Kind::Fixed, "", R"({"player":"bench"})", 0};
            options.rules["hotfix_hello"] = {GameServer::ReplyRule::Kind::Fixed, "",
                                             R"({"greeting":"hello"})", 0};
        }
        gameServer = std::make_unique<GameServer::Server>(options);
        const std::uint16_t gamePort = gameServer->Start();
        fs::create_directories(root / "www/remote");
        std::ofstream(root / "www/remote" / channel)
            << R"({"state":0,"clientVersion":")" << version << R"(","gameServer":"127.0.0.1:)" << gamePort
            << R"("})";
        contentServer = std::make_unique<ContentServer::Server>((root / "www").string());
    }
    // The runtime is reset while both servers still exist, then the servers go, and the folder is
    // deleted last because the content server was given a directory inside it.
    ~Fixture() {
        Engine::Runtime::ResetForTests();
        gameServer.reset();
        contentServer.reset();
        fs::remove_all(root);
    }
};

// Built at the first call, so packing and server start happen only when a launch benchmark really
// runs. Both frame drivers then share one fixture, and with it one filled cache.
Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

struct LaunchResult {
    std::vector<Startup::LaunchTrace::Stage> stages;
    double total = 0;   // seconds beyond the waits
    double waited = 0;  // seconds of fixed waits
    int boxes = 0;      // message boxes answered (only the cache-filling launch sees one)
    std::string error;
    // Taken before the runtime is reset at the end of Launch, so it can still be printed in the
    // summary.
    std::string record;  // every mark and wait, for QOV_LAUNCH_TRACE=1
};

// Times on the stage clock are in seconds and are printed in milliseconds: a mark at 1.25 shows as
// 1250.0 ms. A line longer than the buffer is cut by snprintf, not overrun.
std::string DescribeRecord() {
    std::string text;
    char line[160];
    for (const auto& mark : Core::StageClock::Marks()) {
        std::snprintf(line, sizeof line, "    mark %-22s %9.1f ms  frame %d\n", mark.name, mark.at * 1000,
                      mark.frame);
        text += line;
    }
    for (const auto& wait : Core::StageClock::Waits()) {
        std::snprintf(line, sizeof line, "    wait %-22s %9.1f .. %9.1f ms  frames %d .. %d\n", wait.name,
                      wait.begin * 1000, wait.end * 1000, wait.beginFrame, wait.endFrame);
        text += line;
    }
    return text;
}

// One launch from a fresh process state to the return of the hot-fix entry.
LaunchResult Launch(Fixture& f, bool paced) {
    LaunchResult result;
    // Clears what the previous launch left in the process. The data folder is not touched, which
    // is what lets later launches find the cache filled.
    Engine::Runtime::ResetForTests();
    Engine::LogEvents::SetConsoleOutput(false);
    Engine::DeviceProfile profile;
    profile.persistentDataPath = (f.root / "data").string();
    profile.streamingAssetsPath = (f.sample / "StreamingAssets").string();
    Engine::Device::SetProfile(profile);
    Engine::Resources::SetRoot((f.sample / "BuiltinResources").string());
    Startup::RegisterAllComponents();
    Core::AddContentFrontScriptBindings();
    Startup::StartupSequence::Install();
    // Written before the startup scene loads, so the scene already finds the agreement accepted
    // and doesn't wait for a user.
    Engine::PlayerPrefs::SetInt("PRIVACY_STATE_KEY", 1);
    auto& settings = Core::PackageUpdater::Settings();
    // The cache lies under the data folder kept across launches; moving it to a folder made for
    // each launch would turn every measured launch into a downloading one.
    settings.cacheRoot = (f.root / "data/Bundles").string();
    settings.publicKeyPem = f.publicKeyPem;
    const std::string base = f.contentServer->BaseUrl();
    // The main scene's configuration points at this run's content server before its first frame.
    Engine::SceneManager::AddSceneLoadedListener([base](const Engine::Scene& scene, Engine::LoadSceneMode) {
        // The listener is called for other scenes too, the startup scene among them, so it acts on
        // the main scene alone. It captures base by value and so doesn't depend on Launch's local
        // variable.
        if (scene.name != "Main") return;
        if (auto config = Startup::App::Config()) config->AssetServerUrl = base;
        if (auto* assets = Engine::Object::FindObjectOfType<Core::AssetsManager>())
            assets->remoteBaseUrl = base + "/remote/";
    });

    // Restarted directly before the scene load, so the setup above stays out of the marks and
    // stages.
    Core::StageClock::Restart();
    if (!Engine::SceneManager::LoadScene("Startup")) {
        result.error = "the startup scene did not load";
        return result;
    }
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    // Each turn is one frame: check the time limit, step the runtime, answer a message box, check
    // for a quit, then sleep if paced. The loop ends when the trace is complete or an error has
    // been set.
    while (!Startup::LaunchTrace::Complete()) {
        const Clock::time_point now = Clock::now();
        if (now - start > std::chrono::duration<double>(kLaunchTimeoutSeconds)) {
            result.error = "the launch did not reach the hot-fix entry";
            break;
        }
        // Read again in each frame, since the launch may change it while running. A rate of zero
        // or less counts as 60, giving frames of about 16.7 ms.
        const int rate =
            Engine::Application::targetFrameRate() > 0 ? Engine::Application::targetFrameRate() : 60;
        const std::chrono::duration<double> frameLength(1.0 / rate);
        // The first frame has no earlier one to measure from and takes the nominal frame length;
        // later frames take the real time since the last one began.
        const double dt =
            last == start ? frameLength.count() : std::chrono::duration<double>(now - last).count();
        last = now;
        // A long stall is passed on as at most a quarter of a second: after 0.4 s the runtime is
        // stepped by 0.25.
        Engine::Runtime::Step(static_cast<float>(std::min(dt, 0.25)));
        // Stands in for the user by pressing the confirm button. Up to three boxes are answered; a
        // fourth, or one without that button, ends the launch with the box's text in the error, so
        // a box that keeps coming back can't loop until the time limit.
        if (Core::HotUpdateMsgBoxPanel::IsShowing()) {
            auto* box = Core::HotUpdateMsgBoxPanel::Instance();
            if (++result.boxes > 3 || !box->_btnSure.Get()) {
                result.error = "a message box stopped the launch: " +
                               (box->_txtContent.Get() ? box->_txtContent->text : std::string());
                break;
            }
            box->_btnSure->onClick.Invoke();
        }
        if (Engine::Application::isQuitRequested()) {
            result.error = "the application quit during the launch";
            break;
        }
        // The sleep is counted from the start of the frame, so the work done is part of the
        // interval: 5 ms of work at 60 frames per second leaves about 11.7 ms to sleep. A frame
        // that overran doesn't sleep at all.
        if (paced)
            std::this_thread::sleep_until(now + std::chrono::duration_cast<Clock::duration>(frameLength));
    }
    // Stages and record have to be read before the shutdown below resets the runtime. After a
    // timeout or another error they hold what was reached until then.
    result.stages = Startup::LaunchTrace::Stages();
    result.record = DescribeRecord();
    for (const auto& stage : result.stages) {
        result.total += stage.seconds;
        result.waited += stage.waited;
    }
    // Runs after a failed loop as well as a completed one: the connection is closed and the
    // package system shut down before the runtime is reset, so the next launch starts without
    // them.
    Network::NetworkManager::Main().CloseConnection("bench launch done", false);
    Packages::PackageSystem::Shutdown();
    Engine::Runtime::ResetForTests();
    return result;
}

// Per driver: the sum of every measured launch's stages, for the summary.
struct Totals {
    int launches = 0;
    double total = 0;
    double waited = 0;
    double best = 0;
    // Filled from the first measured launch; stageFrames has the same length, and index i means
    // the same stage in both.
    std::vector<std::pair<std::string, double>> stageSeconds;
    std::vector<int> stageFrames;
    std::string lastRecord;
};
std::map<std::string, Totals> g_totals;
// Empty until the cache-filling launch has succeeded, so it also serves as the flag that the cache
// is ready for both drivers.
std::string g_firstLaunch;

// Measured launches add to the driver's Totals, from which PrintSummary later takes its means. Any
// failure skips the benchmark with a message, and launches already added stay in the totals.
void BM_LaunchToEntry(benchmark::State& state, bool paced) {
    Fixture& f = GetFixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    // This launch is outside the timed loop and always paced. The text is set only on success, so
    // after a failure the next driver tries to fill the cache again.
    if (g_firstLaunch.empty()) {  // fills the cache: the packages are downloaded once
        const LaunchResult first = Launch(f, true);
        if (!first.error.empty()) return state.SkipWithError(first.error.c_str());
        char line[160];
        std::snprintf(line, sizeof line, "%.1f ms beyond %.0f ms of waits, %d box(es) answered",
                      first.total * 1000, first.waited * 1000, first.boxes);
        g_firstLaunch = line;
    }
    Totals& totals = g_totals[paced ? "paced" : "unpaced"];
    for (auto _ : state) {
        const LaunchResult run = Launch(f, paced);
        if (!run.error.empty()) return state.SkipWithError(run.error.c_str());
        // A box is taken as the sign that content had to be fetched. Such a launch would measure
        // the download too, so it is refused before it reaches the totals.
        if (run.boxes != 0) return state.SkipWithError("a measured launch found content to download");
        // With manual timing the benchmark reports this value, the time beyond the waits, and not
        // the wall time of Launch.
        state.SetIterationTime(run.total);
        if (totals.stageSeconds.empty()) {
            for (const auto& stage : run.stages)
                totals.stageSeconds.emplace_back(stage.name, 0);
            totals.stageFrames.assign(run.stages.size(), 0);
        }
        // Stages are added up by index, so a launch with another number of stages can't be merged.
        // Only the number is compared, not the names.
        if (totals.stageSeconds.size() != run.stages.size())
            return state.SkipWithError("the launches reached different stages");
        for (std::size_t i = 0; i < run.stages.size(); ++i) {
            totals.stageSeconds[i].second += run.stages[i].seconds;
            totals.stageFrames[i] += run.stages[i].frames;
        }
        // best starts at 0, which would win against every real time, so the first launch sets it
        // directly.
        totals.best = totals.launches == 0 ? run.total : std::min(totals.best, run.total);
        ++totals.launches;
        totals.lastRecord = run.record;
        totals.total += run.total;
        totals.waited += run.waited;
    }
    if (totals.launches > 0) {
        state.counters["waits_ms"] = totals.waited / totals.launches * 1000;
    }
}

// A fixed count is needed because the manual time leaves out the waits: the library would
// otherwise repeat launches until enough of that short time had added up, and its trial runs would
// go into the totals too.
BENCHMARK_CAPTURE(BM_LaunchToEntry, paced, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_LaunchToEntry, unpaced, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void PrintSummary() {
    std::printf("\nsummary:\n");
    std::printf("  first launch (cache filled): %s\n", g_firstLaunch.c_str());
    for (const auto& [driver, totals] : g_totals) {
        // A driver whose launches all failed has an entry with no launches; skipping it avoids
        // dividing by zero below.
        if (totals.launches == 0) continue;
        const double mean = totals.total / totals.launches;
        std::printf("  %s frames, %d launches: %.1f ms beyond %.0f ms of fixed waits (best %.1f ms)\n",
                    driver.c_str(), totals.launches, mean * 1000, totals.waited / totals.launches * 1000,
                    totals.best * 1000);
        for (std::size_t i = 0; i < totals.stageSeconds.size(); ++i) {
            // Sums become means per launch, and shares refer to the mean launch: a stage with 0.25
            // s over 5 launches is 50 ms, or 50% of a mean of 100 ms.
            const double stage = totals.stageSeconds[i].second / totals.launches;
            std::printf("    %-32s %7.1f ms  %5.1f%%  %5.1f frames\n", totals.stageSeconds[i].first.c_str(),
                        stage * 1000, mean > 0 ? stage / mean * 100 : 0,
                        static_cast<double>(totals.stageFrames[i]) / totals.launches);
        }
        std::printf(
            "FIGURE launch to hot-fix entry beyond fixed waits, %s frames: %.1f ms (goal <= %.0f ms)\n",
            driver.c_str(), mean * 1000, kGoalMs);
        QovBench::PrintGoal("launch_to_entry_" + driver, mean * 1000, "<=", kGoalMs, "ms");
        // The record of marks and waits is long, so it is printed only when the variable is
        // exactly "1", and only for the last launch of each driver.
        if (const char* trace = std::getenv("QOV_LAUNCH_TRACE"); trace && std::string(trace) == "1")
            std::printf("  the last launch's record:\n%s", totals.lastRecord.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Must follow the run, since the benchmarks fill the totals it prints.
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
