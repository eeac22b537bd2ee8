#pragma once
// Plain HTTP requests for the game: GET a text, POST a JSON text.
//
// Awaits resume on the main thread. Transfers run on the process's HTTP loop
// (Engine::HttpLoop, shared with the package downloads); their completions wait in a queue that the main
// thread drains once per frame (Update stage) and completes the tasks from. A network error, the 30-second
// limit or an HTTP error status (400 and above) fails GetWebContent with WebRequestException and makes Post
// give none with one red log line. Runtime::ResetForTests aborts transfers in flight.
#include <optional>
#include <stdexcept>
#include <string>

#include "async/Task.h"

namespace Helper {

// The failure of a web request: its error description and HTTP status (0 when none came).
class WebRequestException : public std::runtime_error {
public:
    WebRequestException(const std::string& error, long status)
        : std::runtime_error(error), responseCode(status) {}
    long responseCode;
};

class WebHelper {
public:
    static constexpr int TIMEOUT_SECONDS = 30;

    static Async::Task<std::string> GetWebContent(std::string url);
    static Async::Task<std::optional<std::string>> Post(std::string url, std::string sendJson);

    // Tests shorten the limit; a reset restores TIMEOUT_SECONDS.
    static void SetTimeoutForTests(double seconds);
};

}  // namespace Helper
