// The idle lobby frame against a clear-only frame, 1280x720 off screen. The sample game runs in
// process as `qov_client --yes` runs it (local content and game servers, the startup scene, the
// patch flow, the hot-fix entry, the yes play file's sign-in) until its lobby waits for the
// player: the lobby panel shows and its buttons are interactable (the game switches them on
// only while it waits for a choice, so the screen is complete). Then frames are drawn without
// advancing the game (the lobby as it stands), and again with every object hidden (the
// camera-less clear alone). Both end with glFinish. Report only: no goal; the FIGURE line is
// the median of the runs' ratios.
#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "ClientOptions.h"
#include "content/RenderSprites.h"
#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Button.h"
#include "launch/Launcher.h"
#include "launch/RegisterAllComponents.h"
#include "launch/StartupSequence.h"
#include "network/NetworkManager.h"
#include "packages/PackageSystem.h"
#include "patchhost/ScriptBindings.h"
#include "terminal/TerminalFront.h"

namespace {

using Clock = std::chrono::steady_clock;

double MedianFrameMs(int frames) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        Engine::Render::RenderSystem::RenderFrame();
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The lobby once the game waits for the player on it, else null.
Engine::GameObject* WaitingLobby() {
    Engine::GameObject* lobby = Engine::GameObject::Find("LobbyPanel");
    if (!lobby || !lobby->activeInHierarchy()) return nullptr;
    const auto buttons = lobby->GetComponentsInChildren<Engine::Button>();
    const bool waiting =
        std::any_of(buttons.begin(), buttons.end(), [](const Engine::Button* b) { return b->interactable; });
    return waiting ? lobby : nullptr;
}

}  // namespace

int main() {
    Client::ClientOptions options;
    options.sampleDir = QOV_SAMPLE_DIR;
    options.dataDir = (std::filesystem::temp_directory_path() / "qov-bench-render-lobby").string();
    options.yes = true;
    Engine::DeviceProfile profile;
    profile.persistentDataPath = options.dataDir;
    profile.streamingAssetsPath = options.dataDir + "/StreamingAssets";
    Engine::Device::SetProfile(profile);
    Engine::Resources::SetRoot(options.sampleDir + "/BuiltinResources");
    Engine::LogEvents::SetConsoleOutput(false);
    Startup::RegisterAllComponents();
    Core::AddContentFrontScriptBindings();
    Core::InstallRenderSprites();
    Startup::StartupSequence::Install();
    std::string error;
    if (!Engine::Render::RenderSystem::Open({.width = 1280, .height = 720}, &error)) {
        std::fprintf(stderr, "render_lobby: %s\n", error.c_str());
        return 1;
    }
    {
        Client::Launcher launcher(options);
        if (launcher.Prepare() != 0) return 1;
        // The terminal front end answers the agreement and the boxes yes and plays the sign-in
        // of the yes play file, as --yes does. Its later choices are never read: the game is
        // not stepped once the lobby waits.
        Client::TerminalFront front({.answerYes = true,
                                     .declinePrivacy = false,
                                     .showGameLog = false,
                                     .yesPlayFile = options.sampleDir + "/play/yes.txt"});
        Engine::SceneManager::LoadScene("Startup");
        // A stall guard only (the start-up downloads and waits in real time); the loop ends on
        // the game's own signal, or when the game quits or fails.
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        Engine::GameObject* lobby = nullptr;
        while (!lobby && Clock::now() < deadline && !Engine::Application::isQuitRequested()) {
            Engine::Runtime::Step(1.0f / 60);
            lobby = WaitingLobby();
            if (!lobby) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!lobby) {
            std::fprintf(stderr, "render_lobby: the game did not reach its lobby%s\n",
                         Engine::Application::isQuitRequested() ? " (it quit)" : "");
            return 1;
        }
        std::vector<double> ratios;
        for (int run = 0; run < 5; ++run) {
            const double idle = MedianFrameMs(200);
            const auto stats = Engine::Render::RenderSystem::Stats();
            std::vector<Engine::GameObject*> shown;
            for (Engine::GameObject* go : Engine::Detail::AllGameObjects())
                if (!go->transform()->parent() && go->activeSelf()) shown.push_back(go);
            for (Engine::GameObject* go : shown)
                go->SetActive(false);
            const double clear = MedianFrameMs(200);
            for (Engine::GameObject* go : shown)
                go->SetActive(true);
            std::printf(
                "run %d: idle lobby %.3f ms (%zu draw calls, %zu vertices, scene walk %.3f ms), clear only "
                "%.3f ms\n",
                run + 1, idle, stats.drawCalls, stats.vertices, stats.buildMilliseconds, clear);
            std::printf("RATIO idle lobby frame / clear-only frame = %.3f\n", idle / clear);
            ratios.push_back(idle / clear);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("FIGURE idle lobby frame / clear-only frame: %.3f (median of %zu runs, no goal)\n",
                    ratios[ratios.size() / 2], ratios.size());
        Network::NetworkManager::Main().CloseConnection("bench done", false);
        Packages::PackageSystem::Shutdown();
    }
    Engine::Render::RenderSystem::Close();
    return 0;
}
