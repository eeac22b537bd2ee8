#pragma once
// NginxServer: starts the system's nginx on a free loopback port with a generated
// configuration that serves one folder (version files with no-cache), for tests and
// benchmarks; stops it on destruction.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace PackagesTest {

class NginxServer {
public:
    static bool Available();
    // Starts nginx serving `root`; `workDir` holds the configuration, pid and logs.
    NginxServer(const std::string& root, const std::string& workDir);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Running() const { return m_pid > 0 && m_port > 0; }
    uint16_t Port() const { return m_port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    const std::string& StartError() const { return m_error; }
    // Lines "<request line> <status> <Range header>" of the requests served so far.
    std::string AccessLog() const;

private:
    bool TryStart(const std::string& root, const std::string& workDir, uint16_t port);
    pid_t m_pid = -1;
    uint16_t m_port = 0;
    std::string m_error;
    std::string m_workDir;
};

}  // namespace PackagesTest
