/*
 * Runs one socket as two chains of asynchronous calls. Read feeds each chunk to the frame reader,
 * passes parsed requests to the handler and re-arms itself; Send queues framed text, which Write
 * sends one message at a time. Each pending callback holds a shared_ptr, so the session outlives
 * its owner's reference, and m_closed makes late callbacks do nothing.
 */
#include "script/debugger/DapSession.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include "engine/Log.h"

namespace Script {

namespace {
constexpr std::size_t READ_CHUNK = 4096;
}

DapSession::DapSession(boost::asio::ip::tcp::socket socket, std::uint64_t id, RequestHandler onRequest,
                       CloseHandler onClose)
    : m_socket(std::move(socket)),
      m_id(id),
      m_onRequest(std::move(onRequest)),
      m_onClose(std::move(onClose)) {}

// The session must already be owned by a shared_ptr, because Read calls shared_from_this.
void DapSession::Start() {
    Read();
}

void DapSession::Read() {
    m_readBuffer.resize(READ_CHUNK);
    m_socket.async_read_some(
        boost::asio::buffer(m_readBuffer),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t size) {
            if (self->m_closed) {
                return;
            }
            if (error) {
                self->Close();
                return;
            }
            const bool framed = self->m_reader.Feed(std::string_view(self->m_readBuffer.data(), size));
            // Bodies completed before a framing fault are still handled, which is why framed is
            // tested only after this loop.
            while (std::optional<std::string> body = self->m_reader.NextBody()) {
                std::string problem;
                std::optional<DapRequest> request = ParseDapRequest(*body, problem);
                if (!request) {
                    Engine::Debug::LogWarning("script debugger: closing the client: " + problem);
                    self->Close();
                    return;
                }
                self->m_onRequest(*self, std::move(*request));
                // The handler may close the session, and the rest of the chunk is then dropped.
                if (self->m_closed) {
                    return;
                }
            }
            if (!framed) {
                Engine::Debug::LogWarning("script debugger: closing the client: " + self->m_reader.Error());
                self->Close();
                return;
            }
            self->Read();
        });
}

void DapSession::Send(nlohmann::json message) {
    // Nothing joins the queue once a close is requested, so it can only shrink until Write closes.
    if (m_closed || m_closeAfterWrites) {
        return;
    }
    message["seq"] = m_nextSeq++;
    m_writes.push_back(FrameDap(DumpDap(message)));
    if (!m_writing) {
        Write();
    }
}

void DapSession::Write() {
    if (m_writes.empty()) {
        m_writing = false;
        if (m_closeAfterWrites) {
            Close();
        }
        return;
    }
    // Overlapping writes could interleave their bytes, so m_writing admits one at a time. The
    // buffer only points at the front string, hence the pop in the callback.
    m_writing = true;
    boost::asio::async_write(
        m_socket, boost::asio::buffer(m_writes.front()),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            if (self->m_closed) {
                return;
            }
            if (error) {
                self->Close();
                return;
            }
            self->m_writes.pop_front();
            self->Write();
        });
}

void DapSession::CloseAfterWrites() {
    if (m_closed) {
        return;
    }
    m_closeAfterWrites = true;
    // With no write running, no callback would come to do the close.
    if (!m_writing) {
        Close();
    }
}

void DapSession::Close() {
    if (m_closed) {
        return;
    }
    // Set before the handler runs, so a nested Close returns early.
    m_closed = true;
    boost::system::error_code ignored;
    m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    m_writes.clear();
    if (m_onClose) {
        m_onClose(*this);
    }
}

}  // namespace Script
