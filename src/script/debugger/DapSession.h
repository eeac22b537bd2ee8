#pragma once
// DapSession: one editor connection of the script debugger, on the debugger's network thread.
//
// Reads Content-Length framed messages (DapFrameReader), hands each valid request to the
// request handler, and writes outgoing messages in order, numbering them with "seq". Malformed
// input (bad framing, a body that is not a request) logs one warning naming the fault and
// closes the connection; the close handler runs exactly once, whatever ended the connection.
// Threads: every member runs on the thread of the io_context the socket belongs to; other
// threads post to it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "script/debugger/DapFrameReader.h"
#include "script/debugger/DapProtocol.h"

namespace Script {

class DapSession : public std::enable_shared_from_this<DapSession> {
public:
    using RequestHandler = std::function<void(DapSession&, DapRequest)>;
    using CloseHandler = std::function<void(DapSession&)>;

    DapSession(boost::asio::ip::tcp::socket socket, std::uint64_t id, RequestHandler onRequest,
               CloseHandler onClose);
    void Start();
    void Send(nlohmann::json message);
    // Closes once everything queued so far is written.
    void CloseAfterWrites();
    void Close();
    std::uint64_t Id() const { return m_id; }
    bool Open() const { return !m_closed; }

private:
    void Read();
    void Write();

    boost::asio::ip::tcp::socket m_socket;
    std::uint64_t m_id;
    RequestHandler m_onRequest;
    CloseHandler m_onClose;
    DapFrameReader m_reader;
    std::string m_readBuffer;
    std::deque<std::string> m_writes;
    bool m_writing = false;
    bool m_closeAfterWrites = false;
    bool m_closed = false;
    std::int64_t m_nextSeq = 1;
};

}  // namespace Script
