/*
 * Translates failures of the socket layer and of Asio's resolver into Windows Sockets numbers, and
 * turns those numbers and the failure kinds into text. Two constant tables are scanned from the
 * top: one leads from errno to number, the other from number to name. An error_code passes through
 * both on its way to a log line, so ECONNREFUSED becomes 10061 and then "WSAECONNREFUSED". The
 * tables never change, so the functions can be called in any order.
 */
#include "network/NetError.h"

#include <boost/asio/error.hpp>
#include <cerrno>

namespace Network {

namespace {

struct CodeName {
    std::int32_t code;
    const char* name;
};

// Windows Sockets codes and their symbolic names.
constexpr CodeName kNames[] = {
    {10004, "WSAEINTR"},          {10013, "WSAEACCES"},          {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},         {10024, "WSAEMFILE"},          {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},    {10037, "WSAEALREADY"},        {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},   {10040, "WSAEMSGSIZE"},        {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},    {10043, "WSAEPROTONOSUPPORT"}, {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},     {10046, "WSAEPFNOSUPPORT"},    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},     {10049, "WSAEADDRNOTAVAIL"},   {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},    {10052, "WSAENETRESET"},       {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},     {10055, "WSAENOBUFS"},         {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},       {10058, "WSAESHUTDOWN"},       {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},   {10064, "WSAEHOSTDOWN"},       {10065, "WSAEHOSTUNREACH"},
    {11001, "WSAHOST_NOT_FOUND"}, {11002, "WSATRY_AGAIN"},       {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
};

// Each code used in kErrno also has a row in kNames; one added without it would be printed as a
// bare number.
struct ErrnoCode {
    int err;
    std::int32_t code;
};

// Keyed by the errno macros because their values differ between platforms. The mapping can't be
// reversed: EPIPE shares 10058 with ESHUTDOWN, and ECANCELED shares 10004 with EINTR.
constexpr ErrnoCode kErrno[] = {
    {EINTR, 10004},        {EACCES, 10013},          {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},       {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},     {EALREADY, 10037},
    {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {ENOBUFS, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065}, {EPIPE, 10058},           {ECANCELED, 10004},
};

}  // namespace

const char* NetErrorName(NetError error) {
    switch (error) {
        case NetError::CONNECT_ERROR:
            return "CONNECT_ERROR";
        case NetError::SEND_ERROR:
            return "SEND_ERROR";
        case NetError::RECV_ERROR:
            return "RECV_ERROR";
        case NetError::REMOTE_CLOSE:
            return "REMOTE_CLOSE";
        case NetError::GAME_REACTIVATION:
            return "GAME_REACTIVATION";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "UNKNOWN";
}

std::string SocketErrorName(std::int32_t code) {
    if (code == NOT_A_SOCKET_ERROR) return "-1";  // not a socket error
    for (const auto& entry : kNames) {
        if (entry.code == code) return entry.name;
    }
    return std::to_string(code);
}

std::int32_t ToSocketErrorCode(const boost::system::error_code& error) {
    // Success must leave before the tables: no row matches 0, so it would otherwise come out as
    // -1.
    if (!error) return 0;
    // The category is tested before the value because the numbers overlap: on Linux, 1 is EPERM
    // here but host_not_found in the resolver's category.
    if (error.category() == boost::system::system_category() ||
        error.category() == boost::system::generic_category()) {
        for (const auto& entry : kErrno) {
            if (entry.err == error.value()) return entry.code;
        }
        // An errno without a row, such as ENOENT, ends here.
        return NOT_A_SOCKET_ERROR;
    }
    if (error.category() == boost::asio::error::get_netdb_category()) {
        if (error.value() == boost::asio::error::host_not_found) return 11001;
        if (error.value() == boost::asio::error::host_not_found_try_again) return 11002;
        if (error.value() == boost::asio::error::no_recovery) return 11003;
        if (error.value() == boost::asio::error::no_data) return 11004;
    }
    // Other categories have no counterpart either; Asio's eof, from its misc category, gives -1.
    return NOT_A_SOCKET_ERROR;
}

}  // namespace Network
