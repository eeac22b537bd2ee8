#pragma once
// StageClock: cheap time stamps along the launch path, so the log and the launch benchmark can
// say where start-up time goes, and which part of it was a deliberate wait.
//
//   Core::StageClock::Mark(Core::LaunchMark::REMOTE_JSON);      // a step has just ended
//   const int wait = Core::StageClock::BeginWait("patch wait");  // a fixed wait begins ...
//   Core::StageClock::EndWait(wait);                             // ... and has ended
//   double waited = Core::StageClock::WaitedBetween(from, to);   // seconds of closed waits
//
// Times are seconds on the steady clock since the origin: the first use after a reset, or the
// last Restart() (the launch benchmark restarts just before it loads the first scene). Names
// are kept by pointer: pass string literals. A record costs one append to a small vector;
// past MAX_RECORDS marks (or waits) further ones are dropped, so a path entered again and again
// keeps no growing record. A wait that never ends (its routine was stopped) stays open and
// counts nowhere. EndWait with an unknown id does nothing.
//
// Main thread only. Engine::Runtime::ResetForTests clears the record.
#include <optional>
#include <vector>

namespace Core {

// The marks of the launch, in the order the launch reaches them (src/launch/LaunchTrace
// turns them into stages).
namespace LaunchMark {
inline constexpr const char* STARTUP_SCENE_DONE = "startup scene done";  // next scene about to load
inline constexpr const char* APP_INIT = "App.Init";                      // the sequence starts
inline constexpr const char* CONTENT_BEGINS = "content begins";          // AssetsManager.Initialise
inline constexpr const char* REMOTE_JSON = "remote json read";
inline constexpr const char* CONTENT_CURRENT = "content current";  // the patch flow is done
inline constexpr const char* ASSEMBLY_LOADED = "assembly loaded";
inline constexpr const char* SDK_STARTED = "sdk started";
inline constexpr const char* ENTRY_RETURNED = "entry returned";  // "Hotfix.Global"."Startup" ran
}  // namespace LaunchMark

class StageClock {
public:
    static constexpr std::size_t MAX_RECORDS = 64;

    struct Record {
        const char* name;
        double at;
        int frame;  // Engine::Time::frameCount() when marked
    };
    struct Wait {
        const char* name;
        double begin;
        double end;  // < 0 while the wait is open
        int beginFrame;
        int endFrame;
    };

    static void Restart();     // clears the record; the origin becomes now
    static double Now();       // seconds since the origin
    static int OriginFrame();  // Engine::Time::frameCount() at the origin
    static void Mark(const char* name);
    static int BeginWait(const char* name);  // the wait's id, -1 when the record is full
    static void EndWait(int id);

    static const std::vector<Record>& Marks();
    static const std::vector<Wait>& Waits();
    // The first mark with this name (nullptr when none; valid until Restart or a reset).
    static const Record* FindMark(const char* name);
    static std::optional<double> MarkTime(const char* name);  // the time of FindMark's record
    // Seconds of closed waits that fall inside [from, to].
    static double WaitedBetween(double from, double to);
    // Frames spent in closed waits that began inside [from, to].
    static int FramesWaitedBetween(double from, double to);
};

}  // namespace Core
