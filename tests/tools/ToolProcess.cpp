/*
 * Starts child processes with their output redirected into non-blocking pipes and polls them
 * against steady-clock deadlines, so a silent or hanging child cannot block a test for good. Run
 * collects stdout and stderr separately until the child exits. ToolProcess merges both into one
 * pipe, which is read only while WaitForLine or Stop is pumping; complete lines are kept for later
 * searches. The socket helpers are independent of the processes and need only a port or a
 * connected descriptor.
 */
#include "ToolProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace ToolTest {

namespace {

using Clock = std::chrono::steady_clock;

// Forks and execs path; stdout (and stderr, or into errFd) go to the pipes returned.
int Spawn(const std::string& path, const std::vector<std::string>& args, int fdLimit, int outFd, int errFd,
          Stdin in = Stdin::DevNull) {
    // The argument array is built before fork, so the child allocates no memory and makes only
    // plain system calls before exec. The pointers refer to the caller's strings, which outlive
    // the exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // With descriptor 0 closed, the first file or socket the program opens gets number 0,
        // which is the situation this mode is meant to produce.
        if (in == Stdin::Closed) {
            ::close(0);
        } else if (const int devNull = ::open("/dev/null", O_RDONLY); devNull >= 0) {
            ::dup2(devNull, 0);
        }
        // Only the three standard descriptors are inherited.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        // Setting the hard limit along with the soft one keeps an unprivileged child from raising
        // it again. A limit of 64 allows descriptors 0 to 63, the three standard ones included.
        if (fdLimit > 0) {
            rlimit limit{static_cast<rlim_t>(fdLimit), static_cast<rlim_t>(fdLimit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Follows the shell's convention: an exit code is passed through, and death by SIGKILL (9) becomes
// 137. A program that could not be executed shows as 127, from the _exit in Spawn.
int StatusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// The descriptor must be non-blocking: the loop ends when read reports no data, end of file or an
// error, and on a blocking pipe it would hang until the child wrote again.
void ReadAvailable(int fd, std::string& into) {
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return;
        into.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

RunResult Run(const std::string& path, const std::vector<std::string>& args, std::chrono::seconds timeout,
              Stdin in) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int pid = Spawn(path, args, 0, out[1], err[1], in);
    ::close(out[1]);
    ::close(err[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    RunResult result;
    const auto end = Clock::now() + timeout;
    int raw = 0;
    bool exited = false;
    while (!exited) {
        // Both pipes are drained on every turn, since a child that fills one of them would block
        // in write and never exit. The 20 ms limit also lets the exit and the deadline be checked
        // while the child is silent.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        ::poll(fds, 2, 20);
        ReadAvailable(out[0], result.out);
        ReadAvailable(err[0], result.err);
        exited = ::waitpid(pid, &raw, WNOHANG) == pid;
        if (!exited && Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            exited = true;
        }
    }
    // The child may have written between the last read and its exit; that output is still in the
    // pipes.
    ReadAvailable(out[0], result.out);
    ReadAvailable(err[0], result.err);
    ::close(out[0]);
    ::close(err[0]);
    result.status = StatusOf(raw);
    return result;
}

ToolProcess::ToolProcess(const std::string& path, const std::vector<std::string>& args, int fdLimit) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // The same write end serves as stdout and stderr, so WaitForLine sees both streams in the
    // order they were written.
    m_pid = Spawn(path, args, fdLimit, out[1], out[1]);
    ::close(out[1]);
    m_out = out[0];
    ::fcntl(m_out, F_SETFL, O_NONBLOCK);
}

ToolProcess::~ToolProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int raw = 0;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (::waitpid(m_pid, &raw, WNOHANG) != m_pid) {
            if (Clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &raw, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (m_out >= 0) ::close(m_out);
}

// Returns -1 if the child was already stopped. A child that outlives the wait is killed, and the
// status is then 137.
int ToolProcess::Stop(int signal, std::chrono::seconds wait) {
    if (m_pid <= 0) return -1;
    ::kill(m_pid, signal);
    int raw = 0;
    const auto end = Clock::now() + wait;
    while (::waitpid(m_pid, &raw, WNOHANG) != m_pid) {
        if (Clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &raw, 0);
            break;
        }
        // Reading goes on during shutdown, so a child writing its last messages cannot get stuck
        // on a full pipe, and those lines can still be found by WaitForLine afterwards.
        Pump(std::chrono::milliseconds(10));
    }
    // Marks the child as collected, so the destructor sends no signal to a process number that may
    // since belong to another process.
    m_pid = -1;
    return StatusOf(raw);
}

bool ToolProcess::Running() {
    int raw = 0;
    return ::waitpid(m_pid, &raw, WNOHANG) == 0;
}

void ToolProcess::Pump(std::chrono::milliseconds wait) {
    pollfd p{m_out, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(wait.count()));
    ReadAvailable(m_out, m_buffer);
    // Only complete lines are moved out. After "a\nb" the list gains "a", and "b" stays in the
    // buffer until its newline arrives.
    for (std::size_t nl; (nl = m_buffer.find('\n')) != std::string::npos;) {
        m_lines.push_back(m_buffer.substr(0, nl));
        m_buffer.erase(0, nl + 1);
    }
}

std::optional<std::string> ToolProcess::WaitForLine(const std::string& text,
                                                    std::chrono::milliseconds timeout) {
    return WaitForLine([&text](const std::string& line) { return line.find(text) != std::string::npos; },
                       timeout);
}

std::optional<std::string> ToolProcess::WaitForLine(const std::function<bool(const std::string&)>& matches,
                                                    std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    // Each call searches from the first line ever received, so a line printed before the call is
    // found, and one that matched earlier matches again.
    std::size_t seen = 0;
    while (true) {
        for (; seen < m_lines.size(); ++seen)
            if (matches(m_lines[seen])) return m_lines[seen];
        // Checked after the scan, so lines from the last Pump are still examined when the time has
        // run out.
        if (Clock::now() > end) return std::nullopt;
        Pump(std::chrono::milliseconds(50));
    }
}

int PortAfterLastColon(const std::string& text) {
    const auto colon =
        text.rfind(':', text.find("/?") == std::string::npos ? std::string::npos : text.find("/?"));
    if (colon == std::string::npos) return -1;
    int port = 0;
    std::size_t i = colon + 1;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        port = port * 10 + (text[i] - '0');
    return port;
}

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Data that arrives first is read and discarded, because the end of the stream only shows after
// it. The deadline is fixed at the start, so a peer that keeps sending cannot extend the wait. The
// descriptor stays open and remains the caller's to close.
bool ClosedByPeer(int fd, std::chrono::milliseconds wait) {
    const auto end = Clock::now() + wait;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
    }
}

bool Receives(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char byte;
    // A closed connection also wakes poll, but recv then returns 0 and the result is false.
    // MSG_PEEK leaves the byte in place for a later read.
    return ::recv(fd, &byte, 1, MSG_PEEK) == 1;
}

// An empty result can mean a refused connection or no reply. When the wait ends first, whatever
// has arrived so far is returned.
std::string Exchange(int port, const std::string& text, std::chrono::milliseconds wait) {
    const int fd = Connect(port);
    if (fd < 0) return {};
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string out;
    const auto end = Clock::now() + wait;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace ToolTest
