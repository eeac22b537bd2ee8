#pragma once
// The kind of a network failure and the socket error codes it travels with.
//
// Codes follow the Windows Sockets numbering whatever the host platform; -1 means the failure
// did not come from the socket layer. SocketErrorName gives the symbolic name used in logs.
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Network {

enum class NetError : std::int32_t {
    CONNECT_ERROR = 0,
    SEND_ERROR = 1,
    RECV_ERROR = 2,
    REMOTE_CLOSE = 3,
    GAME_REACTIVATION = 4,
};

// Codes the networking layer raises itself.
inline constexpr std::int32_t WSAENOBUFS = 10055;
inline constexpr std::int32_t WSAENETUNREACH = 10051;
inline constexpr std::int32_t WSAENOTCONN = 10057;
inline constexpr std::int32_t WSAETIMEDOUT = 10060;
inline constexpr std::int32_t NOT_A_SOCKET_ERROR = -1;

const char* NetErrorName(NetError error);

// Symbolic name of a socket error code ("WSAECONNREFUSED"); the number itself when unknown.
std::string SocketErrorName(std::int32_t code);

// Maps an error of the socket layer (POSIX errno or Asio's own codes) to the Windows Sockets
// numbering; -1 when it has no equivalent.
std::int32_t ToSocketErrorCode(const boost::system::error_code& error);

// A failure of the socket layer: carries its code in the Windows Sockets numbering. Only an
// error of exactly this type reports its code; any other exception reports -1.
class SocketException : public std::runtime_error {
public:
    SocketException(std::int32_t code, const std::string& message)
        : std::runtime_error(message), m_code(code) {}
    explicit SocketException(const boost::system::error_code& error)
        : std::runtime_error(error.message()), m_code(ToSocketErrorCode(error)) {}
    std::int32_t SocketErrorCode() const { return m_code; }

private:
    std::int32_t m_code;
};

}  // namespace Network
