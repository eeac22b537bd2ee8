/*
 * Serves the files below a root folder over HTTP, with byte ranges and validators, and can spoil
 * chosen answers by fault rules. An accept thread hands each new socket to StartWorker, which
 * gives it a thread running Serve; Serve reads requests in turn and passes them to Answer until
 * one side ends the connection. The rules, the request log and the lists of sockets and workers
 * are shared between these threads under one mutex. Stop ends accepting first, then wakes the
 * connections and joins their threads.
 */
#include "ContentServer.h"

#include "ByteRange.h"

#include <sys/stat.h>

#include <poll.h>

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <optional>
#include <sstream>

#include "async/AcceptLoop.h"

namespace ContentServer {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct Server::Impl {
    struct Worker {
        std::thread thread;
        // Set as the thread's last step and read by StartWorker from another thread, hence atomic.
        // Once it is true, a join hardly waits.
        std::atomic<bool> done{false};
    };

    std::string root;
    Limits limits;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::shared_ptr<Async::AcceptLoop> acceptLoop;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    std::mutex mutex;  // guards faults, log, connections
    std::vector<FaultRule> faults;
    std::vector<std::string> log;
    std::list<std::shared_ptr<tcp::socket>> sockets;
    // The running thread keeps a reference to its Worker, so the container must not move its
    // elements. A list keeps them in place, even when Stop swaps it into a local one.
    std::list<Worker> workers;  // finished ones are joined at the next accept
    // Gives Answer access to the stall time, which is kept in the Server object.
    Server* owner = nullptr;

    // The first matching rule in order of adding wins. A count of 2 spoils two requests and then
    // stays at 0, which is skipped; a negative count is never used up.
    std::optional<Fault> TakeFault(const std::string& path, bool isRange) {
        std::lock_guard lock(mutex);
        for (auto& rule : faults) {
            if (rule.count == 0 || path.find(rule.pathContains) == std::string::npos) continue;
            bool rangeOnly = rule.fault == Fault::IgnoreRange || rule.fault == Fault::Answer416 ||
                             rule.fault == Fault::ChangeOnResume;
            // Faults that make sense only for a range request are passed over for others without
            // using up their count.
            if (rangeOnly && !isRange) continue;
            if (rule.count > 0) --rule.count;
            return rule.fault;
        }
        return std::nullopt;
    }
    void Serve(const std::shared_ptr<tcp::socket>& socket);
    void StartWorker(tcp::socket socket, Async::AcceptLoop::Slot slot);
    bool Answer(tcp::socket& socket, const http::request<http::empty_body>& req);
};

namespace {
// Decodes once: "%41" becomes "A", while "%zz" or a cut-off "%4" stays as it is. A plus sign is
// not turned into a space.
std::string Decode(std::string_view target) {
    std::string out;
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() &&
            std::isxdigit(static_cast<unsigned char>(target[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(target[i]);
        }
    }
    return out;
}

// Expects the decoded path, so that dots written as "%2e" are seen too. Whole segments are
// compared: "/a/../b" is refused and "/a..b" is not. A zero byte is refused because it would end
// the name early in the stat call.
bool SafePath(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos) {
        return false;
    }
    std::istringstream in(path.substr(1));
    std::string segment;
    while (std::getline(in, segment, '/')) {
        if (segment == ".." || segment == ".") return false;
    }
    return true;
}

std::string HttpDate(time_t t) {
    char buf[64];
    struct tm tm {};
    // gmtime_r fills the caller's own struct, which matters because several connection threads may
    // format dates at once.
    gmtime_r(&t, &tm);
    strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// The connection's socket as beast reads it, with a deadline: a read that has not completed
// when the deadline passes fails with timed_out, so a half-sent request cannot hold its thread.
class DeadlineStream {
public:
    using executor_type = tcp::socket::executor_type;
    DeadlineStream(tcp::socket& socket, std::chrono::steady_clock::time_point deadline)
        : m_socket(socket), m_deadline(deadline) {}
    executor_type get_executor() { return m_socket.get_executor(); }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
        // Measured against a fixed deadline, so a client sending one byte at a time gains no extra
        // time with each read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_deadline - std::chrono::steady_clock::now());
        pollfd p{m_socket.native_handle(), POLLIN, 0};
        // The cast cuts off fractions, so 10.7 ms left becomes 10; the added 1 keeps poll from
        // returning before the deadline. With less than a full millisecond left the read times out
        // without polling.
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count()) + 1) : 0;
        if (ready <= 0) {
            ec = ready == 0 ? asio::error::timed_out
                            : boost::system::error_code(errno, boost::system::system_category());
            return 0;
        }
        return m_socket.read_some(buffers, ec);
    }
    // Beast's synchronous stream requirements ask for this throwing form beside the one with an
    // error code.
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        boost::system::error_code ec;
        std::size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

private:
    tcp::socket& m_socket;
    std::chrono::steady_clock::time_point m_deadline;
};

// asio::write repeats until all bytes are sent, so false means that the connection failed,
// possibly after part of the data.
bool WriteAll(tcp::socket& s, std::string_view data) {
    boost::system::error_code ec;
    asio::write(s, asio::buffer(data.data(), data.size()), ec);
    return !ec;
}
}  // namespace

// Returns whether the connection may carry another request. False makes Serve close it, either
// because the client asked for that, a write failed or a fault calls for it.
bool Server::Impl::Answer(tcp::socket& socket, const http::request<http::empty_body>& req) {
    std::string target(req.target());
    // The query is cut off before decoding, so an encoded "%3F" stays part of the file name.
    std::string path = Decode(target.substr(0, target.find('?')));
    std::string rangeHeader(req[http::field::range]);
    std::string ifRange(req[http::field::if_range]);
    {
        std::lock_guard lock(mutex);
        // Logged before the checks, so refused requests and missing files appear as well, with the
        // decoded path.
        log.push_back(std::string(req.method_string()) + " " + path +
                      (rangeHeader.empty() ? "" : " Range: " + rangeHeader));
    }
    // Answers without a body. The extra text must bring its own line end, because the blank line
    // that closes the headers follows directly.
    auto simple = [&](int code, const std::string& reason, const std::string& extra = {}) {
        std::string text =
            "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Length: 0\r\n" + extra + "\r\n";
        return WriteAll(socket, text) && req.keep_alive();
    };
    if (req.method() != http::verb::get && req.method() != http::verb::head)
        return simple(405, "Method Not Allowed");
    std::string file = root + path;
    struct stat st {};
    // The order matters: the path is checked before stat touches the file system. Folders and
    // other non-regular files also get 404.
    if (!SafePath(path) || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return simple(404, "Not Found");

    uint64_t size = static_cast<uint64_t>(st.st_size);
    std::ostringstream etagStream;
    // Built from size and modification time, so a change to either gives a new tag. std::hex stays
    // in force for the later numbers too: a size of 255 starts the tag with "ff".
    etagStream << '"' << std::hex << size << '-' << st.st_mtim.tv_sec << '-' << st.st_mtim.tv_nsec << '"';
    std::string etag = etagStream.str();
    std::string lastModified = HttpDate(st.st_mtim.tv_sec);
    bool isVersion = path.size() > 8 && path.compare(path.size() - 8, 8, ".version") == 0;

    // Taken only once the file is known to exist, so a request for a missing file does not use up
    // a rule.
    std::optional<Fault> fault = TakeFault(path, !rangeHeader.empty());
    if (fault == Fault::ServerError) return simple(503, "Service Unavailable");
    if (fault == Fault::NotFound) return simple(404, "Not Found");

    // first and last are both inclusive. An empty file has no last byte, so the length
    // calculations below test size separately.
    uint64_t first = 0, last = size ? size - 1 : 0;
    bool partial = false;
    if (!rangeHeader.empty() && fault != Fault::IgnoreRange) {
        // A validator that no longer matches means the client holds part of an older file, so it
        // gets the whole file with 200. ChangeOnResume skips this test, so that the part is sent
        // even then.
        bool rangeValid =
            ifRange.empty() || ifRange == etag || ifRange == lastModified || fault == Fault::ChangeOnResume;
        if (rangeValid) {
            ByteRange range = ByteRange::Parse(rangeHeader, size);
            if (range.kind == ByteRange::Kind::Unsatisfiable ||
                (range.kind == ByteRange::Kind::Partial && fault == Fault::Answer416)) {
                return simple(416, "Range Not Satisfiable",
                              "Content-Range: bytes */" + std::to_string(size) + "\r\n");
            }
            if (range.kind == ByteRange::Kind::Partial) {
                first = range.first;
                last = range.last;
                partial = true;
            }
        }
    }
    std::string body;
    if (req.method() == http::verb::get) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(first));
        // Bytes 100 to 199 make 199 - 100 + 1 = 100 bytes. The whole range is held in memory
        // before it is sent.
        body.resize(static_cast<size_t>(size ? last - first + 1 : 0));
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
        body.resize(static_cast<size_t>(in.gcount()));
        // Changes one byte in the middle, index 5 of 10, and keeps the length, so only a check of
        // the content can notice it.
        if (fault == Fault::WrongBytes && !body.empty()) body[body.size() / 2] ^= 0x5a;
        if (fault == Fault::ChangeOnResume) {
            for (char& c : body)
                c = static_cast<char>(c ^ 0xff);
        }
    }
    uint64_t length = size ? last - first + 1 : 0;
    std::string head = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "Accept-Ranges: bytes\r\nETag: " + etag + "\r\nLast-Modified: " + lastModified + "\r\n";
    // Paths ending in ".version" must be fetched anew each time; other files may be kept by a
    // cache for as long as max-age says.
    head += isVersion ? "Cache-Control: no-cache, no-store, must-revalidate\r\nPragma: no-cache\r\n"
                      : "Cache-Control: public, max-age=31536000, immutable\r\n";
    if (partial)
        head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(size) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n\r\n";
    if (!WriteAll(socket, head)) return false;
    // HEAD sends the same headers as GET, including the length of the body it leaves out.
    if (req.method() == http::verb::head) return req.keep_alive();
    // The headers have promised the full length, so sending 50 of 100 bytes and closing looks like
    // a broken transfer to the client.
    if (fault == Fault::TruncateBody) {
        WriteAll(socket, std::string_view(body).substr(0, body.size() / 2));
        return false;
    }
    if (fault == Fault::Stall) {
        // A quarter of the body, at most 1024 bytes: 400 bytes send 100, and 8000 send 1024.
        WriteAll(socket, std::string_view(body).substr(0, std::min<size_t>(body.size() / 4, 1024)));
        auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(owner->m_stallSeconds.load());
        // Sleeps in short steps so that Stop does not have to wait for the whole stall time.
        while (!stopping && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    return WriteAll(socket, body) && req.keep_alive();
}

void Server::Impl::Serve(const std::shared_ptr<tcp::socket>& socket) {
    // Lives outside the loop because a read may already take in the start of the next request,
    // which must be kept for the next round.
    boost::beast::flat_buffer buffer;
    while (!stopping) {
        http::request<http::empty_body> req;
        boost::system::error_code ec;
        // Each request gets a new deadline, and the idle time before it on a kept-open connection
        // counts towards it.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(limits.headerTimeoutSeconds));
        DeadlineStream stream(*socket, deadline);
        http::read(stream, buffer, req, ec);
        if (ec) break;
        if (!Answer(*socket, req)) break;
    }
    // Closed under the mutex: Stop shuts the same sockets down from another thread.
    std::lock_guard lock(mutex);
    boost::system::error_code ec;
    socket->shutdown(tcp::socket::shutdown_both, ec);
    socket->close(ec);
    sockets.remove(socket);
}

void Server::Impl::StartWorker(tcp::socket accepted, Async::AcceptLoop::Slot slot) {
    auto socket = std::make_shared<tcp::socket>(std::move(accepted));
    boost::system::error_code ec;
    socket->set_option(tcp::no_delay(true), ec);
    std::lock_guard lock(mutex);
    // Joining under the mutex cannot deadlock: a worker sets done only after Serve has released
    // the mutex for the last time.
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->done) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
    // A connection that arrives during shutdown is dropped here: no thread starts, and the socket
    // and slot are released on return.
    if (stopping) return;
    sockets.push_back(socket);
    // The mutex is held until the thread object is assigned, so no other call can find this entry
    // half set up, even if the connection ends at once.
    Worker& worker = workers.emplace_back();
    worker.thread = std::thread([this, socket, slot = std::move(slot), &worker]() mutable {
        Serve(socket);
        slot.reset();  // the connection no longer counts against the cap
        worker.done = true;
    });
}

// A bad address or a port that cannot be bound throws here, before the accept thread exists. The
// root, limits and owner are set first because the workers read them without a lock.
Server::Server(std::string root, uint16_t port, const std::string& address, Limits limits)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->root = std::move(root);
    m_impl->limits = limits;
    m_impl->owner = this;
    tcp::endpoint endpoint(asio::ip::make_address(address), port);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    // Asks the socket for its port, since port 0 lets the system choose one.
    m_port = m_impl->acceptor.local_endpoint().port();
    Impl* impl = m_impl.get();
    impl->acceptLoop = Async::AcceptLoop::Start(
        impl->acceptor,
        {.maxConnections = static_cast<std::size_t>(std::max(1, limits.maxConnections)),
         .name = "content_server"},
        [impl](tcp::socket socket, Async::AcceptLoop::Slot slot) {
            impl->StartWorker(std::move(socket), std::move(slot));
        });
    // run() returns when the context has no work left, so the accept loop is started before this
    // thread.
    m_impl->acceptThread = std::thread([impl] { impl->io.run(); });
}

Server::~Server() {
    Stop();
}

void Server::Stop() {
    // Only the first call does the work, so an explicit Stop followed by the destructor is fine.
    if (m_impl->stopping.exchange(true)) return;
    boost::system::error_code ec;
    // End the accept loop on its thread, then close every connection and wait for its worker.
    asio::post(m_impl->io, [impl = m_impl.get()] {
        impl->acceptLoop->Stop();
        boost::system::error_code ignored;
        impl->acceptor.close(ignored);
    });
    // After this join the accept thread starts no more workers, so the lists taken below are
    // complete.
    m_impl->acceptThread.join();
    std::list<Impl::Worker> workers;
    {
        std::lock_guard lock(m_impl->mutex);
        for (auto& s : m_impl->sockets) {
            // Shutting down wakes a worker that is waiting to read or write; closing the socket is
            // left to that worker.
            s->shutdown(tcp::socket::shutdown_both, ec);
        }
        workers.swap(m_impl->workers);
    }
    // Joined without the mutex, because each worker needs it in Serve to close its socket.
    for (auto& w : workers)
        w.thread.join();
    m_impl->acceptLoop.reset();
}

std::string Server::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Can be called while requests are served. The rule goes behind the existing ones, so an older
// rule that matches the same path is used first.
void Server::AddFault(FaultRule rule) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.push_back(std::move(rule));
}

// A request that has already taken its fault still carries it out.
void Server::ClearFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

// Returns a copy, so the caller can read it while workers go on adding entries.
std::vector<std::string> Server::RequestLog() {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log;
}

}  // namespace ContentServer
