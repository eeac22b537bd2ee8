// WebHelper against a small HTTP server that the test runs on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "NetTestSupport.h"
#include "network/WebHelper.h"

using Helper::WebHelper;
using Helper::WebRequestException;

namespace {

// Answers by path: /ok 200 with a UTF-8 body, /404 and /500 with those statuses, /echo with
// the request body, /hang never. Records the requests it read.
class LocalHttpServer {
public:
    // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname
    // reads it back into m_port. The thread is started last, in the body: by then the socket
    // listens, the port is known and the members declared after m_thread are constructed, which
    // Run and Serve use at once.
    LocalHttpServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~LocalHttpServer() {
        // The flag must be set before join, because Run and Serve leave their loops only when they
        // see it; their 20 ms polls bound the wait. After the join no other thread touches m_open,
        // so it is read without a lock.
        m_stop = true;
        m_thread.join();
        for (int fd : m_open)
            ::close(fd);
        ::close(m_listener);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Returns a copy made under the lock, since the server thread may append while the test looks
    // at the list.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The short timeout brings the loop back to m_stop even when no client connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0) continue;
            // Connections are served one after another on this thread; later ones wait in the
            // listen queue meanwhile.
            Serve(fd);
        }
    }
    void Serve(int fd) {
        std::string request;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos;
        std::size_t contentLength = 0;
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means the client closed its side, a negative value an error. Either way the
            // bytes read so far are still recorded below.
            if (n <= 0) break;
            request.append(buffer, std::size_t(n));
            // The search covers everything received so far, so a blank line split between two
            // reads is found too. Once headerEnd is set, this block is not entered again.
            if (headerEnd == std::string::npos &&
                (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
                const auto pos = request.find("Content-Length: ");
                // The header must lie before the blank line, so the same words inside a body do
                // not count. The 16 is the length of "Content-Length: ". Without the header the
                // length stays 0 and the request ends at the blank line, as for a GET.
                if (pos != std::string::npos && pos < headerEnd)
                    contentLength = std::stoul(request.substr(pos + 16));
            }
            // With headerEnd at 100 and a length of 2, the request is complete at 106 bytes: the
            // headers, 4 bytes of blank line, the body.
            if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + contentLength) break;
        }
        {
            // Recorded before the answer is sent, so a test that has its answer also finds its
            // request in Requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        // Takes the text between the first two spaces. In "POST /echo HTTP/1.1" they are at 4 and
        // 10, which gives 5 characters from position 5: "/echo".
        const std::string path = request.substr(
            request.find(' ') + 1, request.find(' ', request.find(' ') + 1) - request.find(' ') - 1);
        // Keeping the socket open makes the client see silence rather than a closed connection, so
        // only its own time limit can end the request. Returning frees this thread for the next
        // connection.
        if (path == "/hang") {
            m_open.push_back(fd);  // never answered; closed when the server stops
            return;
        }
        std::string status = "200 OK";
        std::string body = "hello \xE4\xBD\xA0\xE5\xA5\xBD";
        if (path == "/404") status = "404 Not Found", body = "missing";
        if (path == "/500") status = "500 Internal Server Error", body = "broken";
        if (path == "/echo") body = headerEnd == std::string::npos ? "" : request.substr(headerEnd + 4);
        // The length counts bytes, not characters: the default body is 6 ASCII bytes and two
        // characters of 3 bytes each, so 12. MSG_NOSIGNAL turns a write to a client that has gone
        // into an error instead of a SIGPIPE that would end the test process.
        const std::string response = "HTTP/1.1 " + status +
                                     "\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body;
        ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
        ::close(fd);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<int> m_open;  // server thread, then the destructor after join
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

class WebHelperTest : public NetTest::NetTest {
protected:
    // Steps until the task has completed, and a faulted task counts as completed, so callers check
    // the outcome themselves. False means that the time ran out.
    template <class T>
    bool Finish(const Async::Task<T>& task, double seconds = 5) {
        return StepUntil([&] { return task.IsCompleted(); }, seconds);
    }
    // gtest builds a new fixture for each test, so each has its own port and an empty request
    // list.
    LocalHttpServer m_http;
};

TEST_F(WebHelperTest, GetWebContentGivesTheBodyOrFails) {
    auto ok = WebHelper::GetWebContent(m_http.Url("/ok"));
    ASSERT_TRUE(Finish(ok));
    EXPECT_EQ(ok.Result(), "hello \xE4\xBD\xA0\xE5\xA5\xBD");

    for (const auto& [path, status] : {std::pair{"/404", 404L}, std::pair{"/500", 500L}}) {
        auto failed = WebHelper::GetWebContent(m_http.Url(path));
        ASSERT_TRUE(Finish(failed));
        // The exception is caught by hand because its status code is checked as well; FAIL covers
        // the case that nothing is thrown.
        try {
            failed.Result();
            FAIL() << path;
        } catch (const WebRequestException& e) {
            EXPECT_EQ(e.responseCode, status);
        }
    }
}

TEST_F(WebHelperTest, UnreachableHostFailsTheTask) {
    // Nothing listens on port 1 of the loopback address.
    auto task = WebHelper::GetWebContent("http://127.0.0.1:1/");
    ASSERT_TRUE(Finish(task));
    EXPECT_TRUE(task.IsFaulted());
    EXPECT_THROW(task.Result(), WebRequestException);
}

TEST_F(WebHelperTest, ServerThatNeverAnswersEndsBothRequestsAtTheLimit) {
    // The limit has to stay well below the 5 seconds Finish waits, or the test would give up
    // before the requests do.
    WebHelper::SetTimeoutForTests(0.5);
    auto get = WebHelper::GetWebContent(m_http.Url("/hang"));
    auto post = WebHelper::Post(m_http.Url("/hang"), "{}");
    ASSERT_TRUE(Finish(get) && Finish(post));
    EXPECT_TRUE(get.IsFaulted());
    EXPECT_THROW(get.Result(), WebRequestException);
    // Post reports the failure as an empty optional, while GetWebContent faults its task.
    EXPECT_FALSE(post.Result().has_value());
}

TEST_F(WebHelperTest, PostSendsUtf8JsonAndGivesTheAnswer) {
    const std::string json = "{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\"}";
    auto task = WebHelper::Post(m_http.Url("/echo"), json);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task.Result(), std::optional<std::string>(json));
    const auto requests = m_http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("POST /echo"), std::string::npos);
    EXPECT_NE(requests[0].find("Content-Type: application/json;charset=utf-8"), std::string::npos);
    // Searching for the blank line together with the JSON proves that the body starts right there,
    // not merely that the text occurs somewhere.
    EXPECT_NE(requests[0].find("\r\n\r\n" + json), std::string::npos);  // the bytes, unchanged
    EXPECT_TRUE(Log().Contains("POST: " + json));
    EXPECT_TRUE(Log().Contains("POST_Response: " + json));
}

TEST_F(WebHelperTest, PostWithAnErrorStatusGivesNoneAndOneRedLine) {
    auto task = WebHelper::Post(m_http.Url("/500"), "{}");
    ASSERT_TRUE(Finish(task));
    EXPECT_FALSE(task.Result().has_value());
    EXPECT_EQ(Log().Count("POST failed"), 1);
    EXPECT_FALSE(Log().Contains("POST_Response"));
}

}  // namespace
