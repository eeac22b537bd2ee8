#pragma once
// LaunchTrace: the launch's stages, read from the marks and waits on Core::StageClock.
//
//   for (const auto& stage : Startup::LaunchTrace::Stages()) use(stage.name, stage.seconds);
//   Core::Logger::Log(Startup::LaunchTrace::Describe());  // one line, milliseconds
//
// A stage runs from the previous stage's end mark (the clock's origin for the first) to its
// own; its `seconds` leave out the fixed waits recorded inside it (logos, the patch flow's
// half-second waits, the 1000 ms hand-over wait), which are given apart as `waited`. A stage
// whose mark was not reached is left out and its time falls to the next stage reached (the
// client that loads the main scene directly has no startup scene stage).
//
// Main thread only (it reads the stage clock); nothing of its own to reset.
#include <string>
#include <vector>

namespace Startup {

class LaunchTrace {
public:
    struct Stage {
        const char* name;
        double seconds;  // wall time without the waits inside
        double waited;   // seconds of fixed waits inside
        int frames;      // frames begun during the stage, outside the waits
    };
    struct StageDefinition {
        const char* name;
        const char* endMark;  // a Core::LaunchMark
    };
    static const std::vector<StageDefinition>& Definitions();

    static std::vector<Stage> Stages();
    static bool Complete();  // the hot-fix entry has returned
    // "launch stages (ms, fixed waits excluded): startup scene 2.1, ...; total 40.3; waits 6501.2"
    static std::string Describe();
};

}  // namespace Startup
