#pragma once
// ServerProbe: checks that a server answers before anything depends on it (the launcher's
// outside servers, nginx coming up), so that an unreachable server is one clear line ("cannot reach the
// content server at ...") instead of a box and a quit deep inside the start-up.
//
//   if (auto url = Tools::ParseHttpUrl("http://127.0.0.1:8080/cdn")) ...      // host, port, path
//   std::string why = Tools::TcpReachable("127.0.0.1", 8080, 2000);             // empty: reachable
//
// TcpReachable resolves the host, connects with a bounded wait and closes again at once
// (no bytes are sent). Any thread; blocks for at most the wait per address.
#include <cstdint>
#include <optional>
#include <string>

namespace Tools {

struct HttpUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string path;  // without a trailing "/"; may be empty
};

// "http://HOST[:PORT][/PATH]"; none for another scheme, an empty host or a bad port.
std::optional<HttpUrl> ParseHttpUrl(const std::string& url);

// Empty when a TCP connection to host:port opens within waitMs; otherwise the reason.
std::string TcpReachable(const std::string& host, std::uint16_t port, int waitMs);

}  // namespace Tools
