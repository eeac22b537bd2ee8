/*
 * Shows how many callbacks each application hook holds and lists the live timers, each with a
 * cancel button. Counts and timers are read from Observable at each draw. A cancel goes back to
 * Observable by the timer's id, and the page is marked dirty so that the row can go at once.
 */
#include "devtoolpages/TimersPage.h"

#include <cstdio>

#include "core/Observable.h"

namespace QOV::DevTool::Framework {

using Common::Observable;

void TimersPage::Draw() {
    CardBegin("Hooks");
    const std::pair<const char*, std::size_t> hooks[] = {{"OnUpdate", Observable::OnUpdate.Count()},
                                                         {"OnLateUpdate", Observable::OnLateUpdate.Count()},
                                                         {"OnFixedUpdate", Observable::OnFixedUpdate.Count()},
                                                         {"OnAppPause", Observable::OnAppPause.Count()},
                                                         {"OnAppFocus", Observable::OnAppFocus.Count()},
                                                         {"OnAppQuit", Observable::OnAppQuit.Count()}};
    for (const auto& [name, count] : hooks)
        Text(std::string(name) + ": " + std::to_string(count)).xid(std::string("hook-") + name);
    CardEnd();

    // The heading, the count and the rows all use this one snapshot, so they agree with each
    // other.
    const auto timers = Observable::TimerSnapshot();
    CardBegin("Timers (" + std::to_string(timers.size()) + ")");
    Text("live timers: " + std::to_string(timers.size())).xid("timer-count");
    for (const auto& timer : timers) {
        char line[256];
        // Timer 7, with target 2.5, current 1, three loops left and no flag, reads "#7 time every
        // 2.5 s, next in 1, 3 left". A loop count of 0 or less reads "repeating". The temporary
        // string behind c_str() lives until the call ends.
        std::snprintf(
            line, sizeof line, "#%lld %s every %g %s, next in %g, %s%s%s", static_cast<long long>(timer.guid),
            timer.isFrame ? "frame" : "time", timer.target, timer.isFrame ? "frames" : "s", timer.current,
            timer.loopCount <= 0 ? "repeating" : (std::to_string(timer.loopCount) + " left").c_str(),
            timer.flag ? ", flag " : "", timer.flag ? timer.flag->c_str() : "");
        FlexBegin();
        FlexItemBegin(std::nullopt, 1);
        Text(line, "small").xid("timer-" + std::to_string(timer.guid));
        FlexItemEnd();
        FlexItemBegin();
        // The button keeps the id by value, because the snapshot is gone by the time of a click.
        const std::int64_t guid = timer.guid;
        Button("Cancel", UIButtonTheme::warning, [this, guid] {
            Observable::RemoveTimer(guid);
            IsDirty = true;
        }).xid("cancel-" + std::to_string(guid));
        FlexItemEnd();
        FlexEnd();
    }
    CardEnd();
}

}  // namespace QOV::DevTool::Framework
