// The shared HTTP loop: failures of posted work are reported and the loop goes on; stopping
// aborts what runs and leaves Invoke working.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/HttpLoop.h"
#include "engine/Log.h"
#include "engine/ProcessShutdown.h"

namespace {

TEST(HttpLoopTest, ExceptionsOfPostedWorkAreReportedAndTheLoopGoesOn) {
    // The listener may be called on the loop's thread while the test thread owns the string, so
    // both sides take this lock.
    std::mutex mutex;
    std::string reported;
    int id = Engine::LogEvents::AddUnhandledExceptionListener([&](const std::string& text) {
        std::lock_guard lock(mutex);
        reported = text;
    });
    auto loop = Engine::HttpLoop::Shared();
    EXPECT_EQ(loop, Engine::HttpLoop::Shared()) << "one loop for the process";
    loop->Post([] { throw std::runtime_error("posted work failed"); });
    std::promise<bool> ran;
    // This second post marks the point where the failing work is over. Once it has run, the
    // exception has been reported, and running at all shows that the loop survived.
    loop->Post([&] { ran.set_value(loop->IsLoopThread()); });
    // The time limit turns a dead loop into a failure instead of a hang.
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The listener captures locals by reference, so it has to be removed before they go out of
    // scope.
    Engine::LogEvents::RemoveUnhandledExceptionListener(id);
    std::lock_guard lock(mutex);
    EXPECT_NE(reported.find("posted work failed"), std::string::npos) << reported;
}

TEST(HttpLoopTest, StopAbortsRunningTransfersAndInvokeStillRuns) {
    // A peer that takes the connection (backlog) and never answers.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still zero, so the system picks a free one. getsockname then reads it
    // back for the URL.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

    auto loop = std::make_shared<Engine::HttpLoop>();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    std::promise<int> ended;
    std::atomic<bool> started{false};
    loop->Post([&] {
        loop->Add(easy, [&](int code) { ended.set_value(code); });
        // Set after Add, so the test thread cannot call Stop before the transfer belongs to the
        // loop.
        started = true;
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loop->Stop();
    auto result = ended.get_future();
    // A wait of zero seconds requires the completion callback to have run by the time Stop
    // returned.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(result.get(), CURLE_ABORTED_BY_CALLBACK);
    bool invoked = false;
    loop->Invoke([&] { invoked = true; });
    EXPECT_TRUE(invoked);
    bool posted = false;
    loop->Post([&] { posted = true; });
    // Unlike Invoke, Post on a stopped loop has not run its work when it returns.
    EXPECT_FALSE(posted);
    // The easy handle stays the test's own. It is freed only after Stop has ended the transfer
    // that used it.
    curl_easy_cleanup(easy);
    ::close(listener);
}

// Runs the process's shutdown hooks, so it comes last (ctest runs each test on its own).
TEST(HttpLoopTest, ProcessShutdownStopsTheSharedLoop) {
    // Holding this pointer keeps the old loop alive through the shutdown, so it can still take an
    // Invoke and its address cannot be reused by the new shared loop.
    auto loop = Engine::HttpLoop::Shared();
    Engine::ProcessShutdown::Run();
    std::thread::id ranOn;
    loop->Invoke([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id()) << "a stopped loop runs Invoke on the caller";
    EXPECT_NE(Engine::HttpLoop::Shared(), loop) << "the stopped loop is no longer the shared one";
}

}  // namespace
