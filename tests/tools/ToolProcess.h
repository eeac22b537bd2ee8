#pragma once
// Runs an executable of tools/ as a child process for tests: its exit status and output, or,
// for a server, its output lines while it runs (optionally under a lowered descriptor limit),
// plus small raw-socket helpers on loopback with bounded waits.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ToolTest {

struct RunResult {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out, err;
};

// What the child's descriptor 0 is: /dev/null, or closed (as a careless parent may leave it).
enum class Stdin { DevNull, Closed };

// Runs to completion (killed after the timeout).
RunResult Run(const std::string& path, const std::vector<std::string>& args,
              std::chrono::seconds timeout = std::chrono::seconds(30), Stdin in = Stdin::DevNull);

class ToolProcess {
public:
    // Starts path with args; fdLimit > 0 lowers RLIMIT_NOFILE in the child before exec.
    ToolProcess(const std::string& path, const std::vector<std::string>& args, int fdLimit = 0);
    ~ToolProcess();  // SIGTERM, then SIGKILL when it does not end
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // The first output line (stdout or stderr) containing text, or none after the timeout.
    std::optional<std::string> WaitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The first output line for which matches is true, or none after the timeout.
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& matches,
                                           std::chrono::milliseconds timeout);
    bool Running();
    // Sends signal and waits for the exit (SIGKILL after the wait); the exit status.
    int Stop(int signal, std::chrono::seconds wait = std::chrono::seconds(10));

private:
    void Pump(std::chrono::milliseconds wait);
    int m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

// The number after the last ':' of text (up to the first non-digit), e.g. the port of
// "listening on 127.0.0.1:4711"; -1 when there is none.
int PortAfterLastColon(const std::string& text);

// A blocking TCP connection to 127.0.0.1:port; -1 when refused.
int Connect(int port);
// Whether the peer closes fd (end of stream or reset) within the wait.
bool ClosedByPeer(int fd, std::chrono::milliseconds wait);
// Reads at least one byte within the wait.
bool Receives(int fd, std::chrono::milliseconds wait);
// Sends text, then returns what arrives until the peer closes or the wait ends.
std::string Exchange(int port, const std::string& text, std::chrono::milliseconds wait);

}  // namespace ToolTest
