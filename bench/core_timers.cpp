// Observable's timers against a hand-written binary heap of the same 10,000 second-timers in
// the same run, on three operations: a frame pass with nothing due (ns per pass), a pass that
// fires every timer (ns per firing) and cancelling every timer (ns per cancel). The baseline
// is what one would write first: a std::priority_queue of (due time, id, callback) with a set
// of cancelled ids skipped when they surface; its pass is one out-of-line call, as a service's
// is. Its timers are the same: the same delays, and ids from the same source as Observable's
// (32 random bits, Observable::GetGuid), drawn while the clock is stopped as Observable's are.
// Goal: each ratio <= 2.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <queue>
#include <random>
#include <unordered_set>
#include <vector>

#include "BenchRatio.h"
#include "core/Observable.h"
#include "engine/Runtime.h"

namespace {

// Shared by both benchmarks, as is the delta, so the two passes do the same amount of counting
// down.
constexpr int kTimers = 10000;
constexpr float kDelta = 1.0f / 60.0f;

class HeapTimers {
public:
    std::int64_t Add(float seconds, std::function<void()> callback) {
        const auto id = static_cast<std::int64_t>(Common::Observable::GetGuid());
        m_heap.push({m_clock + seconds, id, std::move(callback)});
        return id;
    }
    void Cancel(std::int64_t id) { m_cancelled.insert(id); }
    [[gnu::noinline]] void Pass(float delta) {
        m_clock += delta;
        while (!m_heap.empty() && m_heap.top().due <= m_clock) {
            Entry entry = std::move(const_cast<Entry&>(m_heap.top()));
            m_heap.pop();
            if (m_cancelled.erase(entry.id) > 0) continue;
            if (entry.callback) entry.callback();
        }
    }
    void Clear() {
        m_heap = {};
        m_cancelled.clear();
    }

private:
    struct Entry {
        double due;
        std::int64_t id;
        std::function<void()> callback;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return a.due > b.due; }
    };
    std::priority_queue<Entry, std::vector<Entry>, Later> m_heap;
    std::unordered_set<std::int64_t> m_cancelled;
    double m_clock = 0;
};

// Delays spread over (0.1 s, 0.9 s), the same for both sides.
float DelayOf(int i) {
    return 0.1f + 0.8f * static_cast<float>((i * 7919) % kTimers) / kTimers;
}

std::vector<int> CancelOrder() {
    std::vector<int> order(kTimers);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    return order;
}

void BM_ObservableIdlePass(benchmark::State& state) {
    for (int i = 0; i < kTimers; ++i)
        Common::Observable::Delay(1e9f + DelayOf(i), [] {});
    for (auto _ : state)
        Common::Observable::OnUpdateTimer(kDelta);
    Engine::Runtime::ResetForTests();
}

void BM_HeapIdlePass(benchmark::State& state) {
    HeapTimers timers;
    for (int i = 0; i < kTimers; ++i)
        timers.Add(1e9f + DelayOf(i), [] {});
    for (auto _ : state)
        timers.Pass(kDelta);
}

void BM_ObservableFireAll(benchmark::State& state) {
    long long fired = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kTimers; ++i)
            Common::Observable::Delay(DelayOf(i), [&fired] { ++fired; });
        state.ResumeTiming();
        Common::Observable::OnUpdateTimer(1.0f);
    }
    benchmark::DoNotOptimize(fired);
    state.counters["items"] = static_cast<double>(state.iterations()) * kTimers;
    Engine::Runtime::ResetForTests();
}

void BM_HeapFireAll(benchmark::State& state) {
    HeapTimers timers;
    long long fired = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kTimers; ++i)
            timers.Add(DelayOf(i), [&fired] { ++fired; });
        state.ResumeTiming();
        timers.Pass(1.0f);
    }
    benchmark::DoNotOptimize(fired);
    state.counters["items"] = static_cast<double>(state.iterations()) * kTimers;
}

void BM_ObservableCancel(benchmark::State& state) {
    const std::vector<int> order = CancelOrder();
    std::vector<std::int64_t> ids(kTimers);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kTimers; ++i)
            ids[static_cast<std::size_t>(i)] = Common::Observable::Delay(DelayOf(i), [] {});
        state.ResumeTiming();
        for (const int i : order)
            Common::Observable::RemoveTimer(ids[static_cast<std::size_t>(i)]);
    }
    state.counters["items"] = static_cast<double>(state.iterations()) * kTimers;
    Engine::Runtime::ResetForTests();
}

void BM_HeapCancel(benchmark::State& state) {
    const std::vector<int> order = CancelOrder();
    std::vector<std::int64_t> ids(kTimers);
    HeapTimers timers;
    for (auto _ : state) {
        state.PauseTiming();
        timers.Clear();
        for (int i = 0; i < kTimers; ++i)
            ids[static_cast<std::size_t>(i)] = timers.Add(DelayOf(i), [] {});
        state.ResumeTiming();
        for (const int i : order)
            timers.Cancel(ids[static_cast<std::size_t>(i)]);
    }
    state.counters["items"] = static_cast<double>(state.iterations()) * kTimers;
}

BENCHMARK(BM_ObservableIdlePass);
BENCHMARK(BM_HeapIdlePass);
BENCHMARK(BM_ObservableFireAll);
BENCHMARK(BM_HeapFireAll);
BENCHMARK(BM_ObservableCancel);
BENCHMARK(BM_HeapCancel);

}  // namespace

int main(int argc, char** argv) {
    return QovBench::RunAndSummarise(
        argc, argv, {},
        {{"BM_ObservableIdlePass", "BM_HeapIdlePass", "timers_idle_pass_vs_heap", 2},
         {"BM_ObservableFireAll", "BM_HeapFireAll", "timers_fire_all_vs_heap", 2},
         {"BM_ObservableCancel", "BM_HeapCancel", "timers_cancel_vs_heap", 2}});
}
