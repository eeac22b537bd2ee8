#pragma once
// DemoSession: what the client does on its embedded defaults, end to end on this machine.
//
// 1. Packs the sample content (sample/content) for the configured channel and version into a
//    server folder under the data folder, signed with the sample key (or, without one, a key
//    made for this run), and publishes the remote JSON beside it.
// 2. Starts a content server and the reference game server on loopback, on free ports.
// 3. Points the application at them; the main scene's App then runs the start-up sequence:
//    AssetsManager::Initialise (the remote JSON, then the patch host in host mode against the
//    content server), the hot-fix assembly, the store SDK, and "Hotfix.Global"."Startup". The
//    demo plays the player: it presses "确定" on every box shown (at most a few times). Once the
//    content is up to date it loads a config table from the new packages.
// 4. Opens the main channel to the game server at once, sends a "login" request and logs the
//    answer.
// 5. Waits until the hot-fix assembly's demo work (a behaviour, a routine, an async request to
//    the game server) is done, then quits; the quit hooks call its OnAppQuit.
// Every step logs what it does; a failed step logs the reason and quits.
#include <memory>
#include <string>

namespace Client {

struct DemoPaths {
    std::string sampleDir;
    std::string dataDir;
};

class DemoSession {
public:
    explicit DemoSession(DemoPaths paths);
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // Starts the session; the rest runs from frame callbacks.
    void Begin();
    bool Succeeded() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace Client
