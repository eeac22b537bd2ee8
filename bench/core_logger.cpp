// Logger.Log of three values with the log file buffer active (ns per call). The engine's
// console output is off, so the figure is formatting, the engine log and the file buffer
// (its flushes every 2048 characters are written by the logger's writer thread).
//
// The engine log alone is measured twice. The C++ runtime takes cheaper, non-atomic paths
// (shared_ptr counts) while a process has never started a second thread, so the first line,
// run before anything else, is the engine log in a process with one thread; the second one is
// the same call once a thread has been started, as in the client (socket workers, the HTTP
// loop, the log writer) and in the Logger line. Benchmarks run in the order registered.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "core/Logger.h"
#include "engine/Log.h"

namespace {

void BM_LogThreeValues(benchmark::State& state) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("qov-bench-logger-" + std::to_string(::getpid()));
    Engine::LogEvents::SetConsoleOutput(false);
    Core::Logger::Init(dir.string());
    int i = 0;
    for (auto _ : state)
        Core::Logger::Log("frame", ++i, 0.5f);
    Core::Logger::OnApplicationQuit();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The engine log alone with the same text and no file capture, for comparison.
void EngineLog(benchmark::State& state) {
    Engine::LogEvents::SetConsoleOutput(false);
    const std::string text = "frame,12345,0.5";
    for (auto _ : state)
        Engine::Debug::Log(text);
}

void BM_EngineLogOnly(benchmark::State& state) {
    EngineLog(state);
}

void BM_EngineLogOnlyThreaded(benchmark::State& state) {
    std::thread([] {}).join();  // the process is no longer single-threaded
    EngineLog(state);
}

// The log file's share: one record appended to the buffer, with its flush every 2048 characters
// handed to the writer thread (which does the write(2) and the move aside of a full 4 MiB file).
void BM_FileRecordOnly(benchmark::State& state) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("qov-bench-logger-file-" + std::to_string(::getpid()));
    Engine::LogEvents::SetConsoleOutput(false);
    Core::Logger::Init(dir.string());
    for (auto _ : state)
        Core::Logger::SaveLogFile("frame,12345,0.5\r\n");
    Core::Logger::OnApplicationQuit();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_EngineLogOnly);  // first: before any thread is started
BENCHMARK(BM_LogThreeValues);
BENCHMARK(BM_EngineLogOnlyThreaded);
BENCHMARK(BM_FileRecordOnly);

}  // namespace

int main(int argc, char** argv) {
    return QovBench::RunAndSummarise(
        argc, argv,
        {{"BM_LogThreeValues", "BM_EngineLogOnly"}, {"BM_LogThreeValues", "BM_EngineLogOnlyThreaded"}});
}
