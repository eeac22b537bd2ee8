// A client that exits while the server floods it with heartbeats must end cleanly: the socket
// workers are stopped and joined before library clean-up and static destruction. Run several
// times because the fault it guards against depended on timing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "NetTestSupport.h"

extern char** environ;

namespace {

class ExitTest : public NetTest::NetTest {};

struct ProbeRun {
    int status = -1;
    std::string output;
};

ProbeRun RunProbe(int port, const std::filesystem::path& outputFile) {
    ProbeRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string portText = std::to_string(port);
    char* argv[] = {const_cast<char*>(QOV_NET_EXIT_PROBE), const_cast<char*>(portText.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, QOV_NET_EXIT_PROBE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    // Bounded wait: a hang at exit is a failure too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.output = "probe hung at exit";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream file(outputFile);
    run.output.assign(std::istreambuf_iterator<char>(file), {});
    return run;
}

TEST_F(ExitTest, ClientExitsCleanlyDuringAHeartbeatFlood) {
    GameServer::GameServerOptions options;
    options.heartbeatPeriodMs = 1;
    StartServer(options);
    for (int round = 0; round < 8; ++round) {
        const int before = Server().ConnectionCount();
        const ProbeRun run = RunProbe(Port(), DataDir() / "probe.txt");
        EXPECT_EQ(run.status, 0) << "round " << round << ":\n" << run.output;
        EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
        // The flood really ran: the probe answered heartbeats, and opened its extra channels.
        EXPECT_GT(Server().ConnectionCount(), before + 1) << "round " << round;
        const auto sessions = Server().Sessions();
        EXPECT_TRUE(std::any_of(sessions.begin(), sessions.end(),
                                [](const GameServer::SessionRecord& r) { return r.heartbeatReplies > 0; }))
            << "round " << round;
        if (run.status != 0) break;
    }
}

}  // namespace
