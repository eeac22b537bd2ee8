// A client process that returns from main while the server floods it with heartbeats and
// while more channels are still connecting, so that its socket workers are busy during exit:
// answering heartbeats and completing handshakes, which post frame timers (and those draw
// random bytes). Usage: net_exit_probe PORT. Exit status 0 when it connected; the sanitizers
// turn any use of torn-down state into a failure status.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "core/Observable.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "network/BattleChannel.h"
#include "network/NetworkManager.h"

int main(int argc, char** argv) {
    int port = 0;
    const std::string_view text = argc == 2 ? argv[1] : "";
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || port <= 0 ||
        port > 65535) {
        std::fprintf(stderr, "usage: net_exit_probe PORT\n");
        return 2;
    }
    // Registered before any library is initialised, so it runs after their exit-time clean-up:
    // it stands for a large program's slow static destruction, during which workers that were
    // not stopped would go on using the libraries.
    std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    Engine::LogEvents::SetConsoleOutput(false);
    Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
    bool connected = false;
    Network::NetworkManager::Main().OpenConnection("127.0.0.1", port, [&connected] { connected = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connected && std::chrono::steady_clock::now() < deadline) {
        Engine::Runtime::Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Some frames under the flood, then leave with the workers still answering heartbeats.
    for (int k = 0; k < 30; ++k) {
        Engine::Runtime::Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Channels whose handshakes complete on the workers while the process exits (never
    // destroyed, like the standing channels).
    for (int k = 0; k < 16; ++k)
        (new Network::BattleChannel("Late"))->OpenConnection("127.0.0.1", port, [] {});
    return connected ? 0 : 3;
}
