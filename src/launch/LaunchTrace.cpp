/*
 * Turns the marks and waits on the stage clock into a list of launch stages and a one-line
 * summary. Definitions gives the order, Stages walks it while carrying the end of the last stage
 * reached, and Describe formats and sums what Stages returns. Nothing is cached, so a call made
 * during the launch shows the stages finished so far.
 */
#include "launch/LaunchTrace.h"

#include <cstdio>

#include "core/StageClock.h"

namespace Startup {

const std::vector<LaunchTrace::StageDefinition>& LaunchTrace::Definitions() {
    // Keep these in the order the marks are reached: Stages measures each entry from the end of
    // the one before it.
    static const std::vector<StageDefinition> definitions = {
        {"startup scene", Core::LaunchMark::STARTUP_SCENE_DONE},
        {"main scene, App.Init, settings", Core::LaunchMark::CONTENT_BEGINS},
        {"remote JSON", Core::LaunchMark::REMOTE_JSON},
        {"patch flow", Core::LaunchMark::CONTENT_CURRENT},
        {"assembly load", Core::LaunchMark::ASSEMBLY_LOADED},
        {"SDK start-up", Core::LaunchMark::SDK_STARTED},
        {"entry call", Core::LaunchMark::ENTRY_RETURNED},
    };
    return definitions;
}

std::vector<LaunchTrace::Stage> LaunchTrace::Stages() {
    std::vector<Stage> stages;
    double from = 0;
    int fromFrame = Core::StageClock::OriginFrame();
    for (const StageDefinition& definition : Definitions()) {
        const Core::StageClock::Record* end = Core::StageClock::FindMark(definition.endMark);
        // A mark earlier than `from` would give a negative time, so it is skipped like a missing
        // one; `from` and `fromFrame` stay where they are.
        if (!end || end->at < from) continue;
        const double waited = Core::StageClock::WaitedBetween(from, end->at);
        const int frames = end->frame - fromFrame - Core::StageClock::FramesWaitedBetween(from, end->at);
        // With `from` at 2.0, a mark at 5.0 and 1.0 of waits between them, the stage gets 5.0 -
        // 2.0 - 1.0 = 2.0 seconds.
        stages.push_back({definition.name, end->at - from - waited, waited, frames});
        from = end->at;
        fromFrame = end->frame;
    }
    return stages;
}

bool LaunchTrace::Complete() {
    return Core::StageClock::MarkTime(Core::LaunchMark::ENTRY_RETURNED).has_value();
}

std::string LaunchTrace::Describe() {
    std::string text = "launch stages (ms, fixed waits excluded): ";
    double total = 0;
    double waited = 0;
    char number[32];
    for (const Stage& stage : Stages()) {
        std::snprintf(number, sizeof number, "%.1f", stage.seconds * 1000);
        text += std::string(stage.name) + " " + number + "; ";
        total += stage.seconds;
        waited += stage.waited;
    }
    std::snprintf(number, sizeof number, "%.1f", total * 1000);
    text += std::string("total ") + number;
    std::snprintf(number, sizeof number, "%.1f", waited * 1000);
    text += std::string("; waits ") + number;
    return text;
}

}  // namespace Startup
