#include "core/LogWriterThread.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/ProcessShutdown.h"
#include "engine/UnhandledException.h"

namespace Core {
namespace {

// Never destroyed: the shutdown hook may run after other static objects are gone.
struct WriterState {
    std::mutex mutex;
    std::condition_variable wake;  // a client is waiting or the shutdown began
    std::condition_variable idle;  // a pass ended
    LogWriterThread::Client* waiting = nullptr;
    LogWriterThread::Client* running = nullptr;
    bool stopping = false;
    bool sleeping = false;  // the writer waits on wake
    std::thread thread;
};

WriterState& State() {
    static auto* state = new WriterState();
    return *state;
}

void Run(WriterState& state) {
    ::pthread_setname_np(::pthread_self(), "qov-log");
    std::unique_lock lock(state.mutex);
    for (;;) {
        if (!state.waiting && !state.stopping) {
            state.sleeping = true;
            state.wake.wait(lock, [&] { return state.stopping || state.waiting != nullptr; });
            state.sleeping = false;
        }
        LogWriterThread::Client* client = state.waiting;
        if (!client) return;  // stopping, nothing left to write
        state.waiting = nullptr;
        state.running = client;
        lock.unlock();
        Engine::RunReportingUnhandled([client] { client->WriteQueued(); });
        lock.lock();
        state.running = nullptr;
        state.idle.notify_all();
    }
}

void Stop() {
    WriterState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
    }
    state.wake.notify_one();
    if (state.thread.joinable()) state.thread.join();
}

}  // namespace

bool LogWriterThread::Wake(Client* client) {
    WriterState& state = State();
    // The stop hook goes in before the thread exists and outside the lock: once the shutdown
    // has run, AddHook runs Stop at once, which then has nothing to join, and no thread starts.
    static std::once_flag hooked;
    std::call_once(hooked, [] { Engine::ProcessShutdown::AddHook(&Stop); });
    bool mustNotify = false;
    {
        std::lock_guard lock(state.mutex);
        if (state.stopping) return false;
        if (state.waiting == client) return true;
        if (state.waiting != nullptr) return false;
        if (!state.thread.joinable()) state.thread = std::thread([&state] { Run(state); });
        state.waiting = client;
        mustNotify = state.sleeping;
    }
    if (mustNotify) state.wake.notify_one();
    return true;
}

void LogWriterThread::Forget(Client* client) {
    WriterState& state = State();
    std::unique_lock lock(state.mutex);
    if (state.waiting == client) state.waiting = nullptr;
    state.idle.wait(lock, [&] { return state.running != client; });
}

}  // namespace Core
