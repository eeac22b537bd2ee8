/*
 * Runs nginx as a child process and owns it for the lifetime of the object. The constructor picks
 * a free port, writes a configuration for it and spawns nginx, then polls until the port accepts a
 * connection or the child exits; a failed attempt is repeated with a new port. The process id is
 * set only after a connection succeeded, and the destructor uses it to stop and reap the child.
 * Configuration, pid file and logs all stay in the work folder, from which the access log is read
 * back.
 */
#include "NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that nginx inherits
// the environment of the tests.
extern char** environ;

namespace PackagesTest {
namespace {
constexpr const char* kNginx = "/usr/sbin/nginx";

// Binds to port 0, which makes the kernel choose a free port, then reads the choice back with
// getsockname. Closing the socket frees the port for nginx, but also for any other process, which
// is one reason a start can fail and be retried. Returns 0 when no port could be had.
uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

bool Accepts(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

// Reads the whole file, white space included; a log that cannot be opened gives an empty string.
std::string NginxServer::AccessLog() const {
    std::ifstream in(m_workDir + "/access.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool NginxServer::Available() { return ::access(kNginx, X_OK) == 0; }

NginxServer::NginxServer(const std::string& root, const std::string& workDir) : m_workDir(workDir) {
    // Running() needs both the pid, set by TryStart, and the port, set here, so the loop stops at
    // the first success. An error from an earlier attempt stays in m_error, so Running() is what
    // tells whether the start worked.
    for (int attempt = 0; attempt < 5 && !Running(); ++attempt) {
        uint16_t port = FreePort();
        if (port && TryStart(root, workDir, port)) m_port = port;
    }
}

bool NginxServer::TryStart(const std::string& root, const std::string& workDir, uint16_t port) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(workDir) / "temp");
    std::string conf = workDir + "/nginx.conf";
    {
        std::ofstream out(conf);
        // With no daemon and no master process, the spawned pid is the server itself. A
        // daemonising nginx would leave that pid at once, and the wait loop below would take it
        // for a failed start.
        out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << workDir << "/nginx.pid;\nerror_log " << workDir << "/error.log warn;\n"
            << "events { worker_connections 256; }\n"
            << "http {\n  log_format ranges '$request $status $http_range';\n"
            << "  access_log " << workDir << "/access.log ranges;\n"
            << "  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 100000;\n"
            << "  default_type application/octet-stream;\n"
            << "  client_body_temp_path " << workDir << "/temp/body;\n"
            << "  proxy_temp_path " << workDir << "/temp/proxy;\n"
            << "  fastcgi_temp_path " << workDir << "/temp/fastcgi;\n"
            << "  uwsgi_temp_path " << workDir << "/temp/uwsgi;\n"
            << "  scgi_temp_path " << workDir << "/temp/scgi;\n"
            << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << root << ";\n"
            << "    location ~ \\.version$ { add_header Cache-Control \"no-cache, no-store\"; etag off; }\n"
            << "  }\n}\n";
    }
    // The argument array needs writable char pointers, so the strings are locals that live until
    // the spawn returns. conf takes the place after "-c".
    std::string a0 = kNginx, a1 = "-c", a3 = "-p", a4 = workDir, a5 = "-e", a6 = workDir + "/error.log";
    char* argv[] = {a0.data(), a1.data(), conf.data(), a3.data(), a4.data(), a5.data(), a6.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, kNginx, nullptr, nullptr, argv, environ) != 0) {
        m_error = "cannot start nginx";
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG returns 0 while the child runs and its pid once it has ended, which also reaps
        // it, so no kill is needed here. Testing this before the connection keeps an nginx that
        // has already exited from being mistaken for another listener on the port.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_error = "nginx exited at start (see " + workDir + "/error.log)";
            return false;
        }
        if (Accepts(port)) {
            m_pid = pid;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    m_error = "nginx did not start listening";
    return false;
}

// SIGQUIT asks nginx to finish open requests before it exits. After 5 seconds SIGKILL ends it, and
// the blocking waitpid then reaps it so that no zombie stays behind.
NginxServer::~NginxServer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGQUIT);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace PackagesTest
