// Logger.Log of three values with the log file buffer active (ns per call). The engine's
// console output is off, so the figure is formatting, the engine log and the file buffer
// (its flushes every 2048 characters are written by the logger's writer thread).
//
// The engine log alone is measured twice. The C++ runtime takes cheaper, non-atomic paths
// (shared_ptr counts) while a process has never started a second thread, so the first line,
// run before anything else, is the engine log in a process with one thread; the second one is
// the same call once a thread has been started, as in the client (socket workers, the HTTP
// loop, the log writer) and in the Logger line. Benchmarks run in the order registered.
//
// Flat out, the writer thread has to keep up with about 400 MB/s of log; the paced pair logs
// 100 000 records a second (a busy client logs far fewer), timing each call alone, which is the
// cost a caller sees when the writer is never behind. The wait between calls spins, so the
// caches stay warm; a frame's other work between two records would cost both lines more.
//
// spdlog's asynchronous file logger (where Debian's libspdlog-dev is installed) logs the same
// three values: its one worker thread behind a queue of 8192 records that blocks the caller
// when full (nothing is dropped; its drop counter is shown beside the figure), a file moved
// aside at 4 MiB into one older file as Log.txt is, and a record of the same shape.
//
// Each benchmark runs 5 times unless --benchmark_repetitions is given; the RATIO lines compare
// medians. Goals: Logger.Log of three values <= 3x the engine log alone in a process with
// threads, and <= 0.25x spdlog's asynchronous file logger.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "core/CpuRelax.h"
#include "core/Logger.h"
#include "engine/Log.h"

#if QOV_HAVE_SPDLOG
#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr double GOAL = 3.0;
constexpr double SPDLOG_GOAL = 0.25;
constexpr auto PACE = std::chrono::microseconds(10);  // 100 000 records a second

// The logger with its file in a folder of its own for the benchmark's length.
class LoggerInFolder {
public:
    explicit LoggerInFolder(const char* name)
        : m_dir(std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))) {
        Engine::LogEvents::SetConsoleOutput(false);
        Core::Logger::Init(m_dir.string());
    }
    ~LoggerInFolder() {
        Core::Logger::OnApplicationQuit();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    LoggerInFolder(const LoggerInFolder&) = delete;
    LoggerInFolder& operator=(const LoggerInFolder&) = delete;

private:
    std::filesystem::path m_dir;
};

// What two clock reads around nothing measure (the median of many), taken off each paced call.
Clock::duration ClockOverhead() {
    std::vector<Clock::duration> samples(10001);
    for (auto& sample : samples) {
        const auto start = Clock::now();
        sample = Clock::now() - start;
    }
    std::nth_element(samples.begin(), samples.begin() + 5000, samples.end());
    return samples[5000];
}

// One call per PACE, each timed alone (manual time); the rest of the period is waited out.
template <class Call>
void Paced(benchmark::State& state, Call call) {
    const Clock::duration overhead = ClockOverhead();
    auto next = Clock::now();
    for (auto _ : state) {
        next += PACE;
        const auto start = Clock::now();
        call();
        const auto took = Clock::now() - start - overhead;
        state.SetIterationTime(
            std::chrono::duration<double>(std::max(took, Clock::duration::zero())).count());
        while (Clock::now() < next)
            Core::CpuRelax();
    }
}

void BM_LogThreeValues(benchmark::State& state) {
    const LoggerInFolder logger("qov-bench-logger-");
    int i = 0;
    for (auto _ : state)
        Core::Logger::Log("frame", ++i, 0.5f);
}

void BM_LogThreeValuesPaced(benchmark::State& state) {
    const LoggerInFolder logger("qov-bench-logger-paced-");
    int i = 0;
    Paced(state, [&] { Core::Logger::Log("frame", ++i, 0.5f); });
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

void BM_EngineLogOnlyThreadedPaced(benchmark::State& state) {
    std::thread([] {}).join();
    Engine::LogEvents::SetConsoleOutput(false);
    const std::string text = "frame,12345,0.5";
    Paced(state, [&] { Engine::Debug::Log(text); });
}

// The log file's share: one record appended to the buffer, with its flush every 2048 characters
// handed to the writer thread (which does the write(2) and the move aside of a full 4 MiB file).
void BM_FileRecordOnly(benchmark::State& state) {
    const LoggerInFolder logger("qov-bench-logger-file-");
    for (auto _ : state)
        Core::Logger::SaveLogFile("frame,12345,0.5\r\n");
}

#if QOV_HAVE_SPDLOG
void BM_SpdlogAsyncThreeValues(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qov-bench-spdlog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    spdlog::init_thread_pool(8192, 1);
    {
        auto logger = spdlog::rotating_logger_mt<spdlog::async_factory>("bench", (dir / "Log.txt").string(),
                                                                        4 * 1024 * 1024, 1);
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "[%Y-%m-%d %H:%M:%S]:%v", spdlog::pattern_time_type::local, "\r\n"));
        int i = 0;
        for (auto _ : state)
            logger->info("{},{},{}", "frame", ++i, 0.5f);
        state.counters["dropped"] = static_cast<double>(spdlog::thread_pool()->overrun_counter());
    }
    spdlog::shutdown();  // drains the queue into the file and joins the worker
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
#endif

BENCHMARK(BM_EngineLogOnly);  // first: before any thread is started
BENCHMARK(BM_LogThreeValues);
BENCHMARK(BM_EngineLogOnlyThreaded);
BENCHMARK(BM_FileRecordOnly);
#if QOV_HAVE_SPDLOG
BENCHMARK(BM_SpdlogAsyncThreeValues);
#endif
BENCHMARK(BM_LogThreeValuesPaced)->UseManualTime()->Iterations(100000)->Name("BM_LogThreeValuesPaced");
BENCHMARK(BM_EngineLogOnlyThreadedPaced)
    ->UseManualTime()
    ->Iterations(100000)
    ->Name("BM_EngineLogOnlyThreadedPaced");

// The median of the benchmark whose name starts with prefix (options add suffixes).
double MedianOf(const QovBench::SummaryReporter& reporter, std::string_view prefix) {
    for (const auto& [name, runs] : reporter.repetitions) {
        if (name == prefix || (name.starts_with(prefix) && name[prefix.size()] == '/'))
            return reporter.Median(name);
    }
    return 0;
}

// goalName empty: a ratio without a goal.
void PrintRatio(const QovBench::SummaryReporter& reporter, const char* label, std::string_view measured,
                std::string_view baseline, const std::string& goalName, double goal = GOAL) {
    const double m = MedianOf(reporter, measured);
    const double b = MedianOf(reporter, baseline);
    if (m <= 0 || b <= 0) return;  // filtered out
    char verdict[64];
    std::snprintf(verdict, sizeof verdict, "goal <= %g: %s", goal, m / b <= goal ? "met" : "MISSED");
    std::printf("RATIO %-44s %6.3f  (%.1f ns / %.1f ns)  %s\n", label, m / b, m, b,
                goalName.empty() ? "no goal: the client always has threads" : verdict);
    if (!goalName.empty()) QovBench::PrintGoal(goalName, m / b, "<=", goal, "x");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::string_view(a).starts_with("--benchmark_repetitions");
        }))
        args.push_back(repetitions.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    QovBench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsummary: medians of the repetitions\n");
    PrintRatio(reporter, "Logger.Log 3 values / engine log, threaded", "BM_LogThreeValues",
               "BM_EngineLogOnlyThreaded", "logger_vs_engine_log");
    PrintRatio(reporter, "Logger.Log 3 values / engine log, one thread", "BM_LogThreeValues",
               "BM_EngineLogOnly", "");
    PrintRatio(reporter, "paced 100k/s: Logger.Log / engine log", "BM_LogThreeValuesPaced",
               "BM_EngineLogOnlyThreadedPaced", "logger_paced_vs_engine_log");
    PrintRatio(reporter, "Logger.Log 3 values / spdlog async file", "BM_LogThreeValues",
               "BM_SpdlogAsyncThreeValues", "logger_vs_spdlog_async", SPDLOG_GOAL);
    benchmark::Shutdown();
    return 0;
}
