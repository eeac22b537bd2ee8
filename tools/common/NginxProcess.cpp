/*
 * Runs nginx as a child process for the lifetime of one object. The constructor checks the program
 * and both paths, then picks a port, writes a configuration for it and spawns nginx, repeating
 * this with a new port when a try fails. A try counts as started once the port accepts a
 * connection; only then are the process id and the port stored, so the destructor acts on a
 * started child alone.
 */
#include "NginxProcess.h"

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

#include "ServerProbe.h"

extern char** environ;

namespace Tools {
namespace {

// Binding to port 0 lets the kernel choose a free port, and getsockname then tells which one. The
// socket is closed before returning so that nginx can bind the port itself. Returns 0 when a call
// fails.
std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// nginx reads these as words of its configuration: refuse what would break out of one.
bool SafeInConfig(const std::string& path) {
    // The paths are written without quotes, so a root of "/srv/a;b" would end the directive after
    // "/srv/a".
    return path.find_first_of(" \t\r\n;{}'\"\\$#") == std::string::npos;
}

}  // namespace

// Reads the whole file on each call. A log that cannot be opened gives an empty string, just as an
// empty log does.
std::string NginxProcess::AccessLog() const {
    std::ifstream in(m_workDir + "/access.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool NginxProcess::Installed() {
    return ::access(PROGRAM, X_OK) == 0;
}

NginxProcess::NginxProcess(const std::string& root, const std::string& workDir) : m_workDir(workDir) {
    if (!Installed()) {
        m_error = std::string("nginx is not installed (") + PROGRAM + "; apt-get install nginx-light)";
        return;
    }
    if (!SafeInConfig(root) || !SafeInConfig(workDir)) {
        m_error = "nginx cannot serve a folder whose path holds spaces, quotes or ';{}$#': " + root;
        return;
    }
    // Another process can take the port between its release and nginx's own bind, so each try asks
    // for a new one.
    for (int attempt = 0; attempt < 5 && !Running(); ++attempt) {
        const std::uint16_t port = FreeLoopbackPort();
        if (port != 0 && TryStart(root, port)) m_port = port;
    }
}

bool NginxProcess::TryStart(const std::string& root, std::uint16_t port) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Creates the work folder as well as its temp folder. Errors are ignored here because without
    // the work folder the configuration cannot be opened below.
    fs::create_directories(fs::path(m_workDir) / "temp", ignored);
    const std::string conf = m_workDir + "/nginx.conf";
    {
        // The inner block closes the stream, which flushes the file before nginx reads it.
        std::ofstream out(conf, std::ios::trunc);
        // With no daemon and no master process, nginx stays in the spawned process, so the process
        // id from posix_spawn is the one to wait for and to signal.
        out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << m_workDir << "/nginx.pid;\nerror_log " << m_workDir << "/error.log warn;\n"
            << "events { worker_connections 256; }\n"
            << "http {\n  log_format ranges '$request $status $http_range';\n"
            << "  access_log " << m_workDir << "/access.log ranges;\n"
            << "  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 100000;\n"
            << "  default_type application/octet-stream;\n"
            << "  client_body_temp_path " << m_workDir << "/temp/body;\n"
            << "  proxy_temp_path " << m_workDir << "/temp/proxy;\n"
            << "  fastcgi_temp_path " << m_workDir << "/temp/fastcgi;\n"
            << "  uwsgi_temp_path " << m_workDir << "/temp/uwsgi;\n"
            << "  scgi_temp_path " << m_workDir << "/temp/scgi;\n"
            << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << root << ";\n"
            << "    location ~ \\.version$ { add_header Cache-Control \"no-cache, no-store\"; etag off; }\n"
            << "    location /remote/ { add_header Cache-Control \"no-cache, no-store\"; etag off; }\n"
            << "  }\n}\n";
        if (!out) {
            m_error = "cannot write " + conf;
            return false;
        }
    }
    // argv needs writable char pointers, so each argument is a local string that outlives the
    // spawn call. The -e argument sends errors from before the configuration is read to the work
    // folder too.
    std::string program = PROGRAM, c = "-c", p = "-p", prefix = m_workDir, e = "-e",
                errorLog = m_workDir + "/error.log", config = conf;
    char* argv[] = {program.data(), c.data(), config.data(),   p.data(),
                    prefix.data(),  e.data(), errorLog.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, PROGRAM, nullptr, nullptr, argv, environ) != 0) {
        m_error = "cannot start nginx";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Checked before the probe, because a foreign process holding the port would also accept
        // the connection. This waitpid reaps the child, so nothing is left to kill.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_error = "nginx exited at start (see " + m_workDir + "/error.log)";
            return false;
        }
        if (TcpReachable("127.0.0.1", port, 200).empty()) {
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

NginxProcess::~NginxProcess() {
    // Needed because kill with -1 would signal every process this user may signal.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGQUIT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means the child still runs; SIGQUIT lets nginx finish its open requests, for at most
    // about 5 seconds.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace Tools
