// EventManager.SendMessage of one message to 10 listeners against a plain vector of the same
// 10 callbacks called newest first (ns per message). The bus adds what a vector cannot: the
// id of the message's class, the lookup of its list, and removal and clearing from inside a
// listener. Goal: ratio <= 1.5.
#include <functional>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "core/EventManager.h"

namespace {

// With the value 1 and ten listeners, each message adds 10 to the sum.
struct Ping : Core::IEventMessage {
    int value = 1;
};

constexpr int kListeners = 10;

Core::EventListener::Callback Adder(long long& sum) {
    return [&sum](const Core::IEventMessage& m) { sum += static_cast<const Ping&>(m).value; };
}

void BM_SendMessage10Listeners(benchmark::State& state) {
    long long sum = 0;
    std::vector<Core::EventListener> listeners;
    for (int i = 0; i < kListeners; ++i) {
        listeners.emplace_back(Adder(sum));
        Core::EventManager::AddListener<Ping>(listeners.back());
    }
    const Ping ping;
    for (auto _ : state)
        Core::EventManager::SendMessage(ping);
    benchmark::DoNotOptimize(sum);
    Core::EventManager::ClearListeners();
}

[[gnu::noinline]] void CallAll(const std::vector<Core::EventListener::Callback>& callbacks,
                               const Core::IEventMessage& message) {
    for (std::size_t i = callbacks.size(); i-- > 0;)
        callbacks[i](message);
}

void BM_PlainVector10Listeners(benchmark::State& state) {
    long long sum = 0;
    std::vector<Core::EventListener::Callback> callbacks;
    for (int i = 0; i < kListeners; ++i)
        callbacks.push_back(Adder(sum));
    const Ping ping;
    for (auto _ : state)
        CallAll(callbacks, ping);
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_SendMessage10Listeners);
BENCHMARK(BM_PlainVector10Listeners);

}  // namespace

int main(int argc, char** argv) {
    // The client always runs other threads, which makes shared_ptr counts atomic: so here too.
    std::thread([] {}).join();
    return QovBench::RunAndSummarise(
        argc, argv, {},
        {{"BM_SendMessage10Listeners", "BM_PlainVector10Listeners", "event_bus_send_vs_vector", 1.5}});
}
