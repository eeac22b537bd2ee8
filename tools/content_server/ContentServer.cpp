#include "ContentServer.h"

#include "ByteRange.h"

#include <sys/stat.h>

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

namespace ContentServer {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct Server::Impl {
    std::string root;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    std::mutex mutex;  // guards faults, log, connections
    std::vector<FaultRule> faults;
    std::vector<std::string> log;
    std::list<std::shared_ptr<tcp::socket>> sockets;
    std::list<std::thread> threads;
    Server* owner = nullptr;

    std::optional<Fault> TakeFault(const std::string& path, bool isRange) {
        std::lock_guard lock(mutex);
        for (auto& rule : faults) {
            if (rule.count == 0 || path.find(rule.pathContains) == std::string::npos) continue;
            bool rangeOnly = rule.fault == Fault::IgnoreRange || rule.fault == Fault::Answer416 ||
                             rule.fault == Fault::ChangeOnResume;
            if (rangeOnly && !isRange) continue;
            if (rule.count > 0) --rule.count;
            return rule.fault;
        }
        return std::nullopt;
    }
    void Serve(std::shared_ptr<tcp::socket> socket);
    bool Answer(tcp::socket& socket, const http::request<http::empty_body>& req);
};

namespace {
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
    gmtime_r(&t, &tm);
    strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

bool WriteAll(tcp::socket& s, std::string_view data) {
    boost::system::error_code ec;
    asio::write(s, asio::buffer(data.data(), data.size()), ec);
    return !ec;
}
}  // namespace

bool Server::Impl::Answer(tcp::socket& socket, const http::request<http::empty_body>& req) {
    std::string target(req.target());
    std::string path = Decode(target.substr(0, target.find('?')));
    std::string rangeHeader(req[http::field::range]);
    std::string ifRange(req[http::field::if_range]);
    {
        std::lock_guard lock(mutex);
        log.push_back(std::string(req.method_string()) + " " + path +
                      (rangeHeader.empty() ? "" : " Range: " + rangeHeader));
    }
    auto simple = [&](int code, const std::string& reason, const std::string& extra = {}) {
        std::string text =
            "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Length: 0\r\n" + extra + "\r\n";
        return WriteAll(socket, text) && req.keep_alive();
    };
    if (req.method() != http::verb::get && req.method() != http::verb::head)
        return simple(405, "Method Not Allowed");
    std::string file = root + path;
    struct stat st {};
    if (!SafePath(path) || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return simple(404, "Not Found");

    uint64_t size = static_cast<uint64_t>(st.st_size);
    std::ostringstream etagStream;
    etagStream << '"' << std::hex << size << '-' << st.st_mtim.tv_sec << '-' << st.st_mtim.tv_nsec << '"';
    std::string etag = etagStream.str();
    std::string lastModified = HttpDate(st.st_mtim.tv_sec);
    bool isVersion = path.size() > 8 && path.compare(path.size() - 8, 8, ".version") == 0;

    std::optional<Fault> fault = TakeFault(path, !rangeHeader.empty());
    if (fault == Fault::ServerError) return simple(503, "Service Unavailable");
    if (fault == Fault::NotFound) return simple(404, "Not Found");

    uint64_t first = 0, last = size ? size - 1 : 0;
    bool partial = false;
    if (!rangeHeader.empty() && fault != Fault::IgnoreRange) {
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
        body.resize(static_cast<size_t>(size ? last - first + 1 : 0));
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
        body.resize(static_cast<size_t>(in.gcount()));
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
    head += isVersion ? "Cache-Control: no-cache, no-store, must-revalidate\r\nPragma: no-cache\r\n"
                      : "Cache-Control: public, max-age=31536000, immutable\r\n";
    if (partial)
        head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(size) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n\r\n";
    if (!WriteAll(socket, head)) return false;
    if (req.method() == http::verb::head) return req.keep_alive();
    if (fault == Fault::TruncateBody) {
        WriteAll(socket, std::string_view(body).substr(0, body.size() / 2));
        return false;
    }
    if (fault == Fault::Stall) {
        WriteAll(socket, std::string_view(body).substr(0, std::min<size_t>(body.size() / 4, 1024)));
        auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(owner->m_stallSeconds.load());
        while (!stopping && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    return WriteAll(socket, body) && req.keep_alive();
}

void Server::Impl::Serve(std::shared_ptr<tcp::socket> socket) {
    boost::beast::flat_buffer buffer;
    while (!stopping) {
        http::request<http::empty_body> req;
        boost::system::error_code ec;
        http::read(*socket, buffer, req, ec);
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

Server::Server(std::string root, uint16_t port, std::string address) : m_impl(std::make_unique<Impl>()) {
    m_impl->root = std::move(root);
    m_impl->owner = this;
    tcp::endpoint endpoint(asio::ip::make_address(address), port);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    m_port = m_impl->acceptor.local_endpoint().port();
    m_impl->acceptThread = std::thread([impl = m_impl.get()] {
        while (!impl->stopping) {
            auto socket = std::make_shared<tcp::socket>(impl->io);
            boost::system::error_code ec;
            impl->acceptor.accept(*socket, ec);
            if (ec || impl->stopping) break;
            socket->set_option(tcp::no_delay(true), ec);
            std::lock_guard lock(impl->mutex);
            impl->sockets.push_back(socket);
            impl->threads.emplace_back([impl, socket] { impl->Serve(socket); });
        }
    });
}

Server::~Server() {
    Stop();
}

void Server::Stop() {
    if (m_impl->stopping.exchange(true)) return;
    boost::system::error_code ec;
    // Wake the blocking accept with a connection of our own, then close everything.
    {
        tcp::socket poke(m_impl->io);
        poke.connect(m_impl->acceptor.local_endpoint(), ec);
    }
    m_impl->acceptThread.join();
    m_impl->acceptor.close(ec);
    std::list<std::thread> threads;
    {
        std::lock_guard lock(m_impl->mutex);
        for (auto& s : m_impl->sockets) {
            s->shutdown(tcp::socket::shutdown_both, ec);
        }
        threads.swap(m_impl->threads);
    }
    for (auto& t : threads)
        t.join();
}

std::string Server::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void Server::AddFault(FaultRule rule) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.push_back(std::move(rule));
}

void Server::ClearFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

std::vector<std::string> Server::RequestLog() {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log;
}

}  // namespace ContentServer
