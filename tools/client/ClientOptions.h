#pragma once
// ClientOptions: what the launcher runs with, read from its command line.
//
//   auto parsed = Client::ParseClientOptions(argc, argv, defaults);
//   if (const int* exit = std::get_if<int>(&parsed)) return *exit;   // --help, bad command line
//
// The defaults are the embedded ones: the sample content of the source tree, a data folder
// under the current directory, local content and game servers, prompts answered on stdin.
// Bad input: one line on stderr and exit status 2 (the shared tool conventions, docs/TOOLS.md);
// a sample folder that does not exist is exit status 1. Main thread, once per process.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace Client {

// Exit statuses of the launcher (documented in --help and docs/CLIENT.md).
enum ExitCode : int {
    EXIT_QUIT = 0,         // the game quit normally
    EXIT_FAILED = 1,       // the start-up failed, a server is unreachable, or the time ran out
    EXIT_BAD_COMMAND = 2,  // bad command line
    EXIT_DECLINED = 3,     // the player declined the privacy agreement or a prompt that ends the run
};

struct GameServerAddress {
    std::string host;
    std::uint16_t port = 0;
};

struct ClientOptions {
    std::string sampleDir;
    std::string dataDir;
    double runSeconds = 0;                  // at most this long (0: until the game quits)
    bool yes = false;                       // answer every prompt positively
    bool declinePrivacy = false;            // decline the privacy agreement
    bool offline = false;                   // only the packages shipped with the application
    bool nginx = false;                     // serve the content through nginx instead of the built-in server
    bool log = false;                       // the engine log on the console as well
    bool devtool = false;                   // start the developer tool and print its page address
    bool dev = false;                       // development: no fixed waits, assembly built from the sources
    bool watch = false;                     // with dev: reload edited scripts into the running game
    bool quiet = false;                     // no error records of the engine log on stderr
    std::optional<std::string> contentUrl;  // an outside content server
    std::optional<GameServerAddress> gameServer;  // an outside game server
    // Display: a window when DISPLAY or WAYLAND_DISPLAY is set, else off screen; --window and
    // --headless force either. Frames are width × height pixels; with screenshotDir a PNG of the
    // frame is written there each time the visible screen changes (display/ScreenshotWriter.h).
    enum class Display { Auto, Window, Headless };
    Display display = Display::Auto;
    int width = 1280;
    int height = 720;
    std::optional<std::string> screenshotDir;
    std::string playFile;                         // answers and choices read from this file (--play)
};

// Reads a frame size "WxH" (each 1..16384, digits only); none when it is malformed.
std::optional<std::pair<int, int>> ParseFrameSize(const std::string& text);

// Reads a game server address "HOST:PORT" (port 1..65535); none when it is malformed.
std::optional<GameServerAddress> ParseGameServerAddress(const std::string& text);

std::variant<ClientOptions, int> ParseClientOptions(int argc, char** argv, ClientOptions defaults);

}  // namespace Client
