#pragma once
// DevSession: what --dev adds to a client run once the content is ready.
//
//   Client::DevSession dev(options.sampleDir, options.watch);   // before the frames run
//   Engine::Runtime::Run(...);                                   // the game runs and quits
//   dev.KeepRunning(secondsLeft);                                // until Ctrl-C (SIGINT/SIGTERM) or the window closes
//
// It names the sample's script sources for ScriptReload (so the developer tool's "Scripts"
// page can reload them). With watch, a SourceWatcher reloads every edit into the running game:
// "dev: reloaded Hotfix.Lobby (2.4 ms)" on stdout, or the logged error "script reload failed,
// the old code keeps running: Hotfix/Lobby.lua:3: ..." (on stderr through LogEcho); an edit
// made before the game loaded its
// assembly goes in as soon as it has. After a reload the packed assembly is rewritten, so the
// next start packs the new code. KeepRunning steps frames after the game quit, so the developer
// tool stays usable, until SIGINT or SIGTERM (or the seconds left of --seconds run out).
// Main thread.
#include <memory>
#include <string>

#include "dev/SourceWatcher.h"

namespace Client {

// Before the content is packed: with dev, rebuilds the packed assembly when the sources differ
// ("dev: rebuilt the hot-fix assembly from DIR (N modules)"); without, warns on stderr when it
// does not match them. Sources that do not build: the error with its file and line on stderr,
// and the packed assembly runs as it is.
void PrepareAssembly(const std::string& sampleDir, bool dev);

class DevSession {
public:
    DevSession(std::string sampleDir, bool watch);
    ~DevSession();
    DevSession(const DevSession&) = delete;
    DevSession& operator=(const DevSession&) = delete;

    // Reloads the sources into the running game now (what the watcher calls).
    void Reload();
    // Frames until SIGINT/SIGTERM, or until seconds have passed when seconds > 0.
    static void KeepRunning(double seconds);

private:
    std::string m_sampleDir;
    std::unique_ptr<SourceWatcher> m_watcher;
    bool m_pending = false;
    int m_hook = 0;
};

}  // namespace Client
