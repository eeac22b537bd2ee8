// The timer pass over 10,000 live second-timers (none firing) against a bare loop over the
// same records with the same count-down and no lock. Goal: ratio <= 1.5.
#include <vector>

#include "BenchRatio.h"
#include "core/Observable.h"
#include "core/TimerInfo.h"
#include "engine/Runtime.h"

namespace {

// Shared by both benchmarks, as is the delta, so the two passes do the same amount of counting
// down.
constexpr int kTimers = 10000;
constexpr float kDelta = 1.0f / 60.0f;

void BM_TimerPass(benchmark::State& state) {
    // At 1/60 s per pass, a delay of 1e9 s needs at least 60 billion passes to run out, so no
    // callback fires during a run.
    for (int i = 0; i < kTimers; ++i)
        Common::Observable::Delay(1e9f, [] {});
    for (auto _ : state)
        Common::Observable::OnUpdateTimer(kDelta);
    // Makes the summary figure the time per timer instead of per pass.
    state.counters["items"] = static_cast<double>(state.iterations()) * kTimers;
    Engine::Runtime::ResetForTests();
}

void BM_BareLoop(benchmark::State& state) {
    std::vector<Common::TimerInfo> timers(kTimers);
    for (auto& t : timers) {
        t.target = t.current = 1e9f;
        t.callback = [] {};
    }
    int fired = 0;
    for (auto _ : state) {
        for (auto& t : timers) {
            // A timer that counts frames loses 1 per pass, the others lose the elapsed seconds.
            t.current -= t.isFrame ? 1.0f : kDelta;
            if (t.current > 0) continue;
            --t.loopCount;
            t.current = t.target;
            ++fired;
        }
        // Makes the compiler treat the records as read after each pass, so the stores can't be
        // merged across passes.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(fired);
    state.counters["items"] = static_cast<double>(state.iterations()) * kTimers;
}

BENCHMARK(BM_TimerPass);
BENCHMARK(BM_BareLoop);

}  // namespace

int main(int argc, char** argv) {
    return QovBench::RunAndSummarise(argc, argv, {{"BM_TimerPass", "BM_BareLoop"}});
}
