/*
 * Turns the launcher's command line into a filled ClientOptions or an exit status. The parser
 * writes straight into the options passed in as defaults, with two small readers for the address
 * and the frame size. Checks that concern more than one option run after parsing, so the order of
 * the arguments doesn't matter. The file system is looked at last, once the options agree with
 * each other.
 */
#include "ClientOptions.h"

#include <cstdio>
#include <filesystem>

#include "OptionParser.h"
#include "ServerProbe.h"

namespace Client {

std::optional<GameServerAddress> ParseGameServerAddress(const std::string& text) {
    // The last colon separates the port, so a host may contain colons itself: "::1:80" gives host
    // "::1" and port 80.
    const std::size_t colon = text.rfind(':');
    // A colon at position 0 would mean an empty host.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    const auto port = Tools::OptionParser::ReadInteger(std::string_view(text).substr(colon + 1));
    // The range test makes the later cast to 16 bits lossless. The sign tests refuse forms such as
    // "+80", whose value alone would pass the range. They come after the test of port, so a failed
    // read ends the condition first.
    if (!port || *port < 1 || *port > 65535 || text[colon + 1] == '+' || text[colon + 1] == '-')
        return std::nullopt;
    GameServerAddress address{text.substr(0, colon), static_cast<std::uint16_t>(*port)};
    if (address.host.find_first_of(" /") != std::string::npos || Tools::HasControlCharacter(address.host))
        return std::nullopt;
    return address;
}

std::optional<std::pair<int, int>> ParseFrameSize(const std::string& text) {
    // Only a lower-case x separates the sides, and the first one counts: "1280x720x2" leaves
    // "720x2" as the height, which fails the digit test.
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto side = [](std::string_view digits) -> std::optional<int> {
        // The length limit keeps std::stoi from throwing: five digits reach 99999 at most, which
        // fits an int. It counts leading zeros, so "00640" reads as 640 while "000640" is refused.
        // Signs and spaces fail the digit test.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int value = std::stoi(std::string(digits));
        if (value < 1 || value > 16384) return std::nullopt;
        return value;
    };
    // An x at either end leaves one side empty, and the lambda refuses that as well.
    const auto w = side(std::string_view(text).substr(0, x));
    const auto h = side(std::string_view(text).substr(x + 1));
    if (!w || !h) return std::nullopt;
    return std::make_pair(*w, *h);
}

// The options come in by value holding the defaults, and an option absent from the command line
// keeps the value it came with. The result holds either the finished options or the status the
// process should exit with; by then the reason for a bad command line has been reported.
std::variant<ClientOptions, int> ParseClientOptions(int argc, char** argv, ClientOptions options) {
    Tools::OptionParser parser("qov_client",
                               "Launches the sample game: the startup scene (privacy agreement, permissions, "
                               "logos), the start-up sequence with its patch flow, then the game.");
    std::string gameServerText;
    // The two display switches go to locals first. Written straight into options.display, the
    // second would overwrite the first and the contradiction could not be noticed.
    bool forceWindow = false;
    bool forceHeadless = false;
    parser.Flag("--yes", "answer every prompt positively (automation)", options.yes)
        .Flag("--decline-privacy", "decline the privacy agreement (the application quits)",
              options.declinePrivacy)
        .Flag("--offline", "start without downloads: only the packages shipped with the application",
              options.offline)
        .Flag("--nginx", "serve the content through the system's nginx on a free loopback port",
              options.nginx)
        .Address(
            "--content-url", "URL",
            "an outside content server (http://HOST:PORT/PATH) serving remote/<channel> and the packages, "
            "instead of the local one",
            options.contentUrl)
        .Custom("--game-server", "HOST:PORT",
                "an outside game server instead of the local one (written into the remote JSON)", "local",
                [&options](std::string_view value) -> std::optional<std::string> {
                    // The handler's result is an error text, so an empty optional means the value
                    // was accepted. The parsed address is stored before it is tested; a malformed
                    // one leaves gameServer empty and the returned message stops the run.
                    options.gameServer = ParseGameServerAddress(std::string(value));
                    if (!options.gameServer)
                        return "wants HOST:PORT with a port 1..65535, got '" + std::string(value) + "'";
                    return std::nullopt;
                })
        .Number("--seconds", "S", "run at most this long (0: until the game quits)", 0, 1e9,
                options.runSeconds)
        .Text("--data", "DIR", "the persistent data folder (made when missing)", options.dataDir)
        .Text("--sample", "DIR", "the sample content folder (must exist)", options.sampleDir)
        .Text("--play", "FILE",
              "read the answers and the game's choices from FILE instead of stdin (with --yes: the "
              "choices only)",
              options.playFile)
        .Flag("--log", "print the engine log as well (stdout, warnings and errors on stderr)", options.log)
        .Flag("--devtool",
              "start the developer tool when the store SDK starts (port 5566 or the next free one) and print "
              "its page address",
              options.devtool)
        .Flag("--dev",
              "development run: skip the fixed waits, build the hot-fix assembly from the script sources "
              "when it differs, warnings and errors on stderr, keep running after the game quits (Ctrl-C)",
              options.dev)
        .Flag("--watch", "with --dev: reload edited scripts into the running game", options.watch)
        .Flag("--quiet", "no error records of the engine log on stderr", options.quiet)
        .Flag("--window", "draw in a window (the default when DISPLAY or WAYLAND_DISPLAY is set)",
              forceWindow)
        .Flag("--headless", "draw off screen, without a window (the default without a display)",
              forceHeadless)
        .Custom("--size", "WxH", "the frame size in pixels, each side 1..16384", "1280x720",
                [&options](std::string_view value) -> std::optional<std::string> {
                    // The size is read into a local first, so width and height change together and
                    // only when both sides are valid.
                    const auto size = ParseFrameSize(std::string(value));
                    if (!size) return "wants WxH with each side 1..16384, got '" + std::string(value) + "'";
                    options.width = size->first;
                    options.height = size->second;
                    return std::nullopt;
                })
        .Text("--screenshot", "DIR",
              "write a PNG of the frame into DIR (made when missing) each time the visible screen changes, "
              "named NNN-<screen>.png",
              options.screenshotDir)
        .Epilog(
            "Prompts (the privacy agreement and every message box) read one line from stdin: y or yes\n"
            "answers positively, n or no negatively, anything else asks again. At the end of the input\n"
            "a prompt is answered no (the run never waits on a closed input and never accepts on its own).\n"
            "With --yes a question that comes back (a failure box whose retry failed) is answered yes after\n"
            "1, 2 and 4 s, then no.\n"
            "The game's screens list their buttons, links, sliders and input fields as numbered choices:\n"
            "N clicks choice N, 'N VALUE' sets a slider, 'N TEXT' fills an input field. At the end of the\n"
            "input each screen gets the back key (Escape). --yes plays SAMPLE/play/yes.txt.\n"
            "Exit status: 0 the game quit normally; 1 the start-up failed, a server is unreachable, the "
            "game\n"
            "ended on an error (a failed hand-over or a script error), --yes gave up retrying, or --seconds\n"
            "ran out; 2 bad command line; 3 the player declined the privacy agreement or a prompt that ends\n"
            "the run, or the input ended while the game waited for a choice.");
    // A value here is an exit status, for --help or a bad command line, and ends the function
    // before the checks below. Those need every option read, since each of them compares two or
    // more or looks closer at one value.
    if (auto exit = parser.Parse(argc, argv)) return *exit;
    if (forceWindow && forceHeadless) return parser.Fail("--window and --headless contradict each other");
    // With neither switch given, display keeps the caller's default.
    if (forceWindow) options.display = ClientOptions::Display::Window;
    if (forceHeadless) options.display = ClientOptions::Display::Headless;
    if (options.yes && options.declinePrivacy)
        return parser.Fail("--yes and --decline-privacy contradict each other");
    // Watching depends on the development run, so --watch alone is refused rather than silently
    // ignored.
    if (options.watch && !options.dev) return parser.Fail("--watch needs --dev");
    if (options.quiet && options.log) return parser.Fail("--quiet and --log contradict each other");
    if (options.nginx && options.contentUrl)
        return parser.Fail("--nginx serves the local content; it cannot go with --content-url");
    if (options.contentUrl && options.gameServer)
        return parser.Fail(
            "--game-server cannot go with --content-url (that server's remote JSON names the game server)");
    // Parsed here only to test its form: the result is dropped and the options keep the URL as
    // text. The test for a value comes first, as the dereference needs one.
    if (options.contentUrl && !Tools::ParseHttpUrl(*options.contentUrl))
        return parser.Fail("--content-url wants http://HOST[:PORT][/PATH], got '" + *options.contentUrl +
                           "'");
    // An empty name means the answers come from stdin, so there is nothing to look for on disk.
    if (!options.playFile.empty()) {
        // A file or a pipe (a FIFO another process writes choices to); never a folder.
        std::error_code ec;
        // The overloads taking an error_code don't throw. If the path can't be examined, exists
        // returns false, and the user gets the "does not exist" message instead of an uncaught
        // exception.
        if (!std::filesystem::exists(options.playFile, ec))
            return parser.Fail("play file " + options.playFile + " does not exist");
        if (std::filesystem::is_directory(options.playFile, ec))
            return parser.Fail("play file " + options.playFile + " is a folder");
    }
    // This one prints its own message instead of using parser.Fail because the exit status
    // differs: a missing sample folder is a failed start, not a bad command line.
    if (auto error = Tools::CheckFolder("sample folder", options.sampleDir)) {
        std::fprintf(stderr, "qov_client: %s\n", error->c_str());
        return EXIT_FAILED;
    }
    return options;
}

}  // namespace Client
