/*
 * Splits an HTTP address into its parts and tests whether a TCP port accepts a connection within a
 * time limit. TcpReachable resolves the host and tries its addresses in turn through ConnectOnce,
 * which opens and closes one socket per try. Both report success as an empty string.
 */
#include "ServerProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "OptionParser.h"

namespace Tools {

std::optional<HttpUrl> ParseHttpUrl(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    if (url.rfind(scheme, 0) != 0 || HasControlCharacter(url)) return std::nullopt;
    const std::string rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    HttpUrl parsed;
    if (slash != std::string::npos) parsed.path = rest.substr(slash);
    while (!parsed.path.empty() && parsed.path.back() == '/')
        parsed.path.pop_back();
    const std::size_t colon = authority.rfind(':');
    parsed.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const auto port = Tools::OptionParser::ReadInteger(std::string_view(authority).substr(colon + 1));
        if (!port || *port < 1 || *port > 65535 ||
            !std::isdigit(static_cast<unsigned char>(authority[colon + 1])))
            return std::nullopt;
        parsed.port = static_cast<std::uint16_t>(*port);
    }
    // Refuses user names, and a query or fragment placed directly after the host.
    if (parsed.host.empty() || parsed.host.find_first_of("@?# ") != std::string::npos) return std::nullopt;
    return parsed;
}

namespace {

// The socket is non-blocking, so connect returns at once and the wait is bounded by poll.
std::string ConnectOnce(const addrinfo& address, int waitMs) {
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return std::strerror(errno);
    std::string error;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
        } else {
            pollfd waiting{fd, POLLOUT, 0};
            const int ready = ::poll(&waiting, 1, waitMs);
            int socketError = 0;
            socklen_t length = sizeof socketError;
            if (ready == 0)
                error = "no answer within " + std::to_string(waitMs) + " ms";
            else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0)
                error = std::strerror(errno);
            else if (socketError != 0)
                error = std::strerror(socketError);
        }
    }
    ::close(fd);
    return error;
}

}  // namespace

std::string TcpReachable(const std::string& host, std::uint16_t port, int waitMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver could list the same address several times.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0)
        return ::gai_strerror(status);
    std::string error = "no address";
    // Stops at the first address that answers; if none does, the error of the last try is
    // returned.
    for (const addrinfo* at = found; at; at = at->ai_next) {
        error = ConnectOnce(*at, waitMs);
        if (error.empty()) break;
    }
    ::freeaddrinfo(found);
    return error;
}

}  // namespace Tools
