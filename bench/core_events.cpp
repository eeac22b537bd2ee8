// EventManager.SendMessage of one message to 10 listeners (ns per call).
#include "BenchRatio.h"
#include "core/EventManager.h"

namespace {

// With the value 1 and ten listeners, each message adds 10 to the sum.
struct Ping : Core::IEventMessage {
    int value = 1;
};

void BM_SendMessage10Listeners(benchmark::State& state) {
    long long sum = 0;
    std::vector<Core::EventListener> listeners;
    for (int i = 0; i < 10; ++i) {
        // The unchecked cast relies on this listener being registered for Ping, so it must not be
        // added for another message type.
        listeners.emplace_back(
            [&sum](const Core::IEventMessage& m) { sum += static_cast<const Ping&>(m).value; });
        Core::EventManager::AddListener<Ping>(listeners.back());
    }
    const Ping ping;
    for (auto _ : state)
        Core::EventManager::SendMessage(ping);
    benchmark::DoNotOptimize(sum);
    // The listeners write to a local sum by reference, so they have to be gone before the function
    // returns. The library may also call it again with a larger iteration count, which must start
    // from ten listeners.
    Core::EventManager::ClearListeners();
}

BENCHMARK(BM_SendMessage10Listeners);

}  // namespace

int main(int argc, char** argv) {
    return QovBench::RunAndSummarise(argc, argv, {});
}
