#pragma once
// ContentServer: a small static HTTP/1.1 file server for the demo and the tests.
//
//   ContentServer::Server server(rootFolder);   // listens on 127.0.0.1, port chosen by the OS
//   std::string base = server.BaseUrl();          // "http://127.0.0.1:<port>"
//   server.AddFault({"bundle", ContentServer::Fault::TruncateBody, 1});
//
// GET and HEAD of files below the root; single byte ranges ("bytes=a-b", "bytes=a-") with
// If-Range against the ETag or Last-Modified; 416 for a range past the end. Version files
// (".version") are served with no-cache, everything else as immutable. Paths that would leave
// the root are refused (404). Fault rules make chosen answers misbehave, for tests.
// Limits: at most maxConnections are served at once (more are closed at once); a request whose
// header has not arrived whole within headerTimeoutSeconds (also the wait for the next request
// on a kept-alive connection) is dropped. Accept failures, descriptor exhaustion included, are
// retried (Async::AcceptLoop), so the server serves again once descriptors are free.
// One thread accepts, one thread serves each connection; the destructor stops them all.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ContentServer {

enum class Fault {
    IgnoreRange,     // answer 200 with the whole file to a range request
    Answer416,       // answer 416 to a range request
    ChangeOnResume,  // answer a range request with 206 from different bytes, ignoring If-Range
    TruncateBody,    // announce the full length, send half, close
    Stall,           // send a little of the body, then nothing until stallSeconds pass
    WrongBytes,      // the right length with a corrupted byte
    ServerError,     // 503
    NotFound,        // 404
};

struct FaultRule {
    std::string pathContains;  // applies to request paths containing this text
    Fault fault;
    int count = -1;  // answers it affects; -1 = all
};

struct Limits {
    int maxConnections = 256;
    double headerTimeoutSeconds = 30.0;
};

class Server {
public:
    explicit Server(std::string root, uint16_t port = 0, const std::string& address = "127.0.0.1",
                    Limits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t Port() const { return m_port; }
    std::string BaseUrl() const;
    void AddFault(FaultRule rule);
    void ClearFaults();
    void SetStallSeconds(double seconds) { m_stallSeconds.store(seconds); }
    // Request lines seen so far ("GET /path Range: bytes=10-").
    std::vector<std::string> RequestLog();
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
    std::atomic<double> m_stallSeconds{30.0};
};

}  // namespace ContentServer
