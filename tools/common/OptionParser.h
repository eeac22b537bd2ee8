#pragma once
// OptionParser: the one command-line reader of every executable in tools/.
//
//   Tools::OptionParser options("content_server", "Serves a folder over HTTP.");
//   options.Port("--port", "port to listen on (0: any free one)", port)
//          .Text("--address", "ADDR", "address to bind", address)
//          .Positional("ROOT", "folder to serve", root);
//   if (auto exit = options.Parse(argc, argv)) return *exit;
//
// Conventions: "--name value" and "--name=value"; "--help" (or "-h") prints the usage to
// stdout and Parse returns 0; an unknown option, a missing value, a malformed or out-of-range
// number, a missing or surplus positional argument prints one line to stderr, e.g.
// "content_server: --port wants a port 0..65535, got '70000' (see --help)", and Parse returns 2.
// Numbers are read strictly: the whole text must be the number (no sign for ports, no spaces,
// no trailing characters). Targets keep their value when an option is not given, so they carry
// the defaults; the usage shows them. Not thread-safe; one parser per main.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tools {

class OptionParser {
public:
    // Reads a value; returns an error text ("wants ..., got '...'"), or none when it fits.
    using Reader = std::function<std::optional<std::string>(std::string_view value)>;

    OptionParser(std::string program, std::string summary);

    OptionParser& Flag(std::string name, std::string help, bool& target);
    OptionParser& Text(std::string name, std::string metavar, std::string help, std::string& target);
    OptionParser& Text(std::string name, std::string metavar, std::string help,
                       std::optional<std::string>& target);
    // A URL, host or address: like Text, but a value with a control character (a CR or LF would
    // forge lines in the log and on stderr) is refused.
    OptionParser& Address(std::string name, std::string metavar, std::string help, std::string& target);
    OptionParser& Address(std::string name, std::string metavar, std::string help,
                          std::optional<std::string>& target);
    // Whole numbers in [min, max].
    OptionParser& Integer(std::string name, std::string metavar, std::string help, std::int64_t min,
                          std::int64_t max, std::int64_t& target);
    OptionParser& Integer(std::string name, std::string metavar, std::string help, int min, int max,
                          int& target);
    // Decimal numbers in [min, max] (no "inf" or "nan").
    OptionParser& Number(std::string name, std::string metavar, std::string help, double min, double max,
                         double& target);
    OptionParser& Port(std::string name, std::string help, std::uint16_t& target);
    OptionParser& Port(std::string name, std::string help, int& target);
    // An option read by the caller; the shown default is given as text.
    OptionParser& Custom(std::string name, std::string metavar, std::string help, std::string shownDefault,
                         Reader reader);
    // Takes the next argument as a second value unless it starts with "--".
    OptionParser& OptionalSecond(const std::string& name, std::string metavar,
                                 std::optional<std::string>& target);
    OptionParser& Positional(std::string name, std::string help, std::string& target, bool required = true);
    // Extra lines at the end of the usage.
    OptionParser& Epilog(std::string text);

    // None: go on with the parsed values. Otherwise the exit status to return from main.
    std::optional<int> Parse(int argc, const char* const* argv);
    std::string Usage() const;
    // One error line on stderr, "<program>: <message> (see --help)"; returns 2. Control
    // characters in the message are written as \xNN, so it stays one line.
    int Fail(const std::string& message) const;

    // Strict readers, shared with the tools' own checks.
    static std::optional<std::int64_t> ReadInteger(std::string_view text);
    static std::optional<double> ReadNumber(std::string_view text);

private:
    template <class T>
    static Reader IntegerReader(std::int64_t min, std::int64_t max, T& target);
    template <class T>
    static Reader PortReader(T& target);
    struct Option {
        std::string name;
        std::string metavar;  // empty for a flag
        std::string help;
        std::string shownDefault;
        Reader reader;
        std::function<void()> onFlag;
        std::optional<std::string>* second = nullptr;
        std::string secondMetavar;
    };
    struct Argument {
        std::string name;
        std::string help;
        std::string* target;
        bool required;
    };
    Option* Find(std::string_view name);
    OptionParser& Add(Option option);

    std::string m_program;
    std::string m_summary;
    std::string m_epilog;
    std::vector<Option> m_options;
    std::vector<Argument> m_positionals;
};

// Whether text holds a control character (below 0x20, or DEL).
bool HasControlCharacter(std::string_view text);

// Checks for paths given on a command line: an error text, or none when the path is usable.
std::optional<std::string> CheckFolder(const std::string& what, const std::string& path);
std::optional<std::string> CheckFile(const std::string& what, const std::string& path);

}  // namespace Tools
