#pragma once
// NginxProcess: the system's nginx as a static content server, for the launcher's --nginx,
// the package tests and the download benchmark. It is started
// in the foreground as a child process on a free loopback port with a configuration generated
// into a work folder (pid file, logs and temporary folders there too), serving one folder with
// version files marked no-cache, and stopped (SIGQUIT, then SIGKILL) when the object goes.
//
//   Tools::NginxProcess nginx(root, workDir);
//   if (!nginx.Running()) error(nginx.StartError());   // e.g. nginx is not installed
//
// Main thread; the constructor waits up to a few seconds for nginx to listen.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace Tools {

class NginxProcess {
public:
    static constexpr const char* PROGRAM = "/usr/sbin/nginx";
    static bool Installed();

    NginxProcess(const std::string& root, const std::string& workDir);
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    bool Running() const { return m_pid > 0 && m_port > 0; }
    std::uint16_t Port() const { return m_port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    const std::string& StartError() const { return m_error; }
    // Lines "<request line> <status> <Range header>" of the requests served so far.
    std::string AccessLog() const;

private:
    bool TryStart(const std::string& root, std::uint16_t port);
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_workDir;
    std::string m_error;
};

}  // namespace Tools
