/*
 * Turns argv into values written straight into variables that the caller registered by reference.
 * A registration call stores a record in m_options or m_positionals and returns the parser, so
 * calls can be chained; Usage is built from the same records. Parse then walks the arguments,
 * finds an option by name and lets its reader check and store the value. A reader's error is only
 * the tail of a sentence: Parse puts the option name in front and Fail prints the line.
 * Registration comes before Parse, and the registered variables must still be alive when it runs.
 */
#include "OptionParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace Tools {

namespace {

// The quotes make an empty value or stray blanks visible in the message. Control characters stay
// raw here; Fail escapes them when it prints.
std::string Got(std::string_view value) {
    return ", got '" + std::string(value) + "'";
}

// Follows the Reader convention, so an Address reader can return the result unchanged: a text
// refuses the value, none lets it through.
std::optional<std::string> RefuseControl(std::string_view value) {
    if (!HasControlCharacter(value)) return std::nullopt;
    return "wants a value without control characters" + Got(value);
}

// Stream formatting keeps doubles short: 0.5 gives "0.5", where std::to_string would give
// "0.500000". A double is shown with at most six significant digits, while range checks use the
// full value.
template <class T>
std::string ShowNumber(T value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below
        // 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

OptionParser::OptionParser(std::string program, std::string summary)
    : m_program(std::move(program)), m_summary(std::move(summary)) {}

std::optional<std::int64_t> OptionParser::ReadInteger(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by the end pointer
    // and a number beyond 64 bits by ec. It skips no leading blanks and takes no plus sign; "-5"
    // is accepted.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> OptionParser::ReadNumber(std::string_view text) {
    double value = 0;
    if (text.empty()) return std::nullopt;
    // With the fixed format "1e5" stops at the "e" and fails the end check. from_chars does accept
    // "inf" and "nan", which is why the result is also tested with isfinite.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Appends, so the option just registered is m_options.back(), which Address relies on. Growing the
// vector can move the records, so a pointer from Find must not be kept across another
// registration.
OptionParser& OptionParser::Add(Option option) {
    m_options.push_back(std::move(option));
    return *this;
}

OptionParser& OptionParser::Flag(std::string name, std::string help, bool& target) {
    Option o{.name = std::move(name), .help = std::move(help)};
    // A set onFlag is what tells Parse that the option takes no value. Repeating the flag changes
    // nothing, and no argument sets it back to false.
    o.onFlag = [&target] { target = true; };
    return Add(std::move(o));
}

OptionParser& OptionParser::Text(std::string name, std::string metavar, std::string help,
                                 std::string& target) {
    // The default is copied from target now, so target must hold it before registration; a later
    // change would not show in the usage.
    Option o{.name = std::move(name),
             .metavar = std::move(metavar),
             .help = std::move(help),
             .shownDefault = target};
    o.reader = [&target](std::string_view value) -> std::optional<std::string> {
        target = std::string(value);
        return std::nullopt;
    };
    return Add(std::move(o));
}

OptionParser& OptionParser::Text(std::string name, std::string metavar, std::string help,
                                 std::optional<std::string>& target) {
    // An unset target gives an empty default, which Usage leaves out. After Parse the caller can
    // tell an option not given (still unset) from "--name=" (set to an empty string).
    Option o{.name = std::move(name),
             .metavar = std::move(metavar),
             .help = std::move(help),
             .shownDefault = target.value_or("")};
    o.reader = [&target](std::string_view value) -> std::optional<std::string> {
        target = std::string(value);
        return std::nullopt;
    };
    return Add(std::move(o));
}

// The reader of a whole-number option in [min, max], stored into target.
template <class T>
OptionParser::Reader OptionParser::IntegerReader(std::int64_t min, std::int64_t max, T& target) {
    // The closure outlives this call, so the limits are captured by value; target is a reference
    // to the caller's variable.
    return [&target, min, max](std::string_view value) -> std::optional<std::string> {
        const auto read = ReadInteger(value);
        // Both limits are inclusive: with 1..10, "10" is stored, while "11" and "ten" get the same
        // message and leave target untouched.
        if (!read || *read < min || *read > max)
            return "wants a whole number " + ShowNumber(min) + ".." + ShowNumber(max) + Got(value);
        // The cast loses nothing as long as min and max fit T. The int overload ensures that by
        // taking its limits as int.
        target = static_cast<T>(*read);
        return std::nullopt;
    };
}

OptionParser& OptionParser::Integer(std::string name, std::string metavar, std::string help, std::int64_t min,
                                    std::int64_t max, std::int64_t& target) {
    Option o{.name = std::move(name),
             .metavar = std::move(metavar),
             .help = std::move(help),
             .shownDefault = ShowNumber(target)};
    o.reader = IntegerReader(min, max, target);
    return Add(std::move(o));
}

// Parse does not report a required option of this kind as missing. With limits 1..10 and a target
// of 0, the target is still 0 after Parse, and the caller has to test for that.
OptionParser& OptionParser::Integer(std::string name, std::string metavar, std::string help, int min, int max,
                                    int& target) {
    // A target outside the range marks a required option: no default to show.
    Option o{.name = std::move(name),
             .metavar = std::move(metavar),
             .help = std::move(help),
             .shownDefault = target >= min && target <= max ? ShowNumber(target) : std::string()};
    o.reader = IntegerReader(min, max, target);
    return Add(std::move(o));
}

OptionParser& OptionParser::Number(std::string name, std::string metavar, std::string help, double min,
                                   double max, double& target) {
    Option o{.name = std::move(name),
             .metavar = std::move(metavar),
             .help = std::move(help),
             .shownDefault = ShowNumber(target)};
    o.reader = [&target, min, max](std::string_view value) -> std::optional<std::string> {
        const auto read = ReadNumber(value);
        // ReadNumber lets no NaN through, so these two comparisons are enough to reject a value
        // outside the inclusive range.
        if (!read || *read < min || *read > max)
            return "wants a number " + ShowNumber(min) + ".." + ShowNumber(max) + Got(value);
        target = *read;
        return std::nullopt;
    };
    return Add(std::move(o));
}

// The reader of a port option: digits only (no sign), 0..65535, stored into target.
template <class T>
OptionParser::Reader OptionParser::PortReader(T& target) {
    return [&target](std::string_view value) -> std::optional<std::string> {
        // The sign is tested first because ReadInteger would take "-0" as 0. Without a sign the
        // result cannot be negative, so the upper limit is the only one left to check.
        const auto read =
            value.empty() || value[0] == '-' || value[0] == '+' ? std::nullopt : ReadInteger(value);
        if (!read || *read > 65535) return "wants a port 0..65535" + Got(value);
        target = static_cast<T>(*read);
        return std::nullopt;
    };
}

OptionParser& OptionParser::Port(std::string name, std::string help, std::uint16_t& target) {
    Option o{.name = std::move(name),
             .metavar = "PORT",
             .help = std::move(help),
             .shownDefault = ShowNumber(target)};
    o.reader = PortReader(target);
    return Add(std::move(o));
}

OptionParser& OptionParser::Port(std::string name, std::string help, int& target) {
    Option o{.name = std::move(name),
             .metavar = "PORT",
             .help = std::move(help),
             .shownDefault = ShowNumber(target)};
    o.reader = PortReader(target);
    return Add(std::move(o));
}

// The reader has to store the value itself, since the parser keeps none. Its error text is printed
// after the option name, so it should continue that sentence, as in "wants ...".
OptionParser& OptionParser::Custom(std::string name, std::string metavar, std::string help,
                                   std::string shownDefault, Reader reader) {
    return Add(Option{.name = std::move(name),
                      .metavar = std::move(metavar),
                      .help = std::move(help),
                      .shownDefault = std::move(shownDefault),
                      .reader = std::move(reader)});
}

OptionParser& OptionParser::OptionalSecond(const std::string& name, std::string metavar,
                                           std::optional<std::string>& target) {
    // The option must already be registered: an unknown name leaves the parser unchanged and is
    // not reported.
    if (Option* option = Find(name)) {
        option->second = &target;
        option->secondMetavar = std::move(metavar);
    }
    return *this;
}

OptionParser& OptionParser::Positional(std::string name, std::string help, std::string& target,
                                       bool required) {
    // Registration order is the order in which Parse fills the arguments.
    m_positionals.push_back(Argument{std::move(name), std::move(help), &target, required});
    return *this;
}

OptionParser& OptionParser::Epilog(std::string text) {
    m_epilog = std::move(text);
    return *this;
}

OptionParser& OptionParser::Address(std::string name, std::string metavar, std::string help,
                                    std::string& target) {
    // Text registers the option with its default, then its reader is replaced by one that checks
    // first. This works because Text leaves the new option at the back of m_options.
    Text(std::move(name), std::move(metavar), std::move(help), target);
    m_options.back().reader = [&target](std::string_view value) -> std::optional<std::string> {
        if (auto error = RefuseControl(value)) return error;
        target = std::string(value);
        return std::nullopt;
    };
    return *this;
}

OptionParser& OptionParser::Address(std::string name, std::string metavar, std::string help,
                                    std::optional<std::string>& target) {
    Text(std::move(name), std::move(metavar), std::move(help), target);
    m_options.back().reader = [&target](std::string_view value) -> std::optional<std::string> {
        // The check comes before the assignment, so a refused value leaves the optional as it was.
        if (auto error = RefuseControl(value)) return error;
        target = std::string(value);
        return std::nullopt;
    };
    return *this;
}

// Names match exactly, dashes included, and abbreviations are not expanded. If a name was
// registered twice, the first one is found.
OptionParser::Option* OptionParser::Find(std::string_view name) {
    for (auto& option : m_options)
        if (option.name == name) return &option;
    return nullptr;
}

int OptionParser::Fail(const std::string& message) const {
    std::string shown;
    for (const char c : message) {
        if (HasControlCharacter(std::string_view(&c, 1))) {
            // The escape takes four characters and a terminator, so eight bytes are enough: a
            // newline becomes \x0a.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            shown += escaped;
        } else {
            shown += c;
        }
    }
    std::fprintf(stderr, "%s: %s (see --help)\n", m_program.c_str(), shown.c_str());
    return 2;
}

std::string OptionParser::Usage() const {
    std::string out = "usage: " + m_program;
    if (!m_options.empty()) out += " [options]";
    for (const auto& p : m_positionals)
        out += p.required ? " " + p.name : " [" + p.name + "]";
    out += "\n" + m_summary + "\n";
    // Help texts line up 24 characters in: "ROOT" is indented by 2 and followed by 18 spaces. A
    // name of 22 characters or more gets one space, since the unsigned subtraction would otherwise
    // wrap round.
    if (!m_positionals.empty()) {
        out += "\narguments:\n";
        for (const auto& p : m_positionals)
            out +=
                "  " + p.name + std::string(p.name.size() < 22 ? 22 - p.name.size() : 1, ' ') + p.help + "\n";
    }
    out += "\noptions:\n";
    auto line = [&out](const std::string& left, const std::string& help, const std::string& shown) {
        out += "  " + left + std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') + help;
        if (!shown.empty()) out += " (default: " + shown + ")";
        out += "\n";
    };
    for (const auto& o : m_options) {
        std::string left = o.name;
        if (!o.metavar.empty()) left += " " + o.metavar;
        if (o.second) left += " [" + o.secondMetavar + "]";
        line(left, o.help, o.shownDefault);
    }
    line("-h, --help", "show this help and exit", "");
    // back() needs a non-empty string, which the condition ensures. A newline is added only when
    // the text does not already end with one.
    if (!m_epilog.empty()) out += "\n" + m_epilog + (m_epilog.back() == '\n' ? "" : "\n");
    return out;
}

// Values are stored as they are met, so targets read before an error keep their new values.
// Options and positional arguments may be mixed, and a built-in option given twice keeps the last
// value.
std::optional<int> OptionParser::Parse(int argc, const char* const* argv) {
    std::size_t positional = 0;
    bool onlyPositionals = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Answered inside the loop, before the check for missing arguments, so "--help" works
        // without the required ones. An error in an earlier argument is still reported first.
        if (!onlyPositionals && (arg == "--help" || arg == "-h")) {
            const std::string usage = Usage();
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return 0;
        }
        if (!onlyPositionals && arg == "--") {
            onlyPositionals = true;
            continue;
        }
        // A lone "-" is too short to be an option and is handled as a positional argument.
        if (!onlyPositionals && arg.size() > 1 && arg[0] == '-') {
            std::optional<std::string_view> inlineValue;
            // Splits at the first "=", so "--url=a=b" gives the value "a=b". The value has to be
            // taken before arg is cut down to the name.
            if (auto eq = arg.find('='); eq != std::string_view::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
            Option* option = Find(arg);
            if (!option) return Fail("unknown option " + std::string(arg));
            if (option->onFlag) {
                if (inlineValue) return Fail(std::string(arg) + " takes no value");
                option->onFlag();
                continue;
            }
            std::string_view value;
            if (inlineValue) {
                value = *inlineValue;
            } else {
                if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value " + option->metavar);
                // The next argument is taken whatever it looks like, so "--offset -5" passes "-5"
                // to the reader.
                value = argv[++i];
            }
            if (auto error = option->reader(value)) return Fail(std::string(arg) + " " + *error);
            // Looked for only after the separate form: "--name=value" ends the option, and the
            // argument behind it is read on its own.
            if (option->second && !inlineValue && i + 1 < argc &&
                std::string_view(argv[i + 1]).rfind("--", 0) != 0)
                *option->second = argv[++i];
            continue;
        }
        if (positional >= m_positionals.size()) return Fail("unexpected argument '" + std::string(arg) + "'");
        *m_positionals[positional++].target = std::string(arg);
    }
    // positional now counts the filled arguments, so the scan covers just those that received
    // nothing.
    for (std::size_t p = positional; p < m_positionals.size(); ++p)
        if (m_positionals[p].required) return Fail("missing argument " + m_positionals[p].name);
    return std::nullopt;
}

// The error_code overloads report instead of throwing. A path whose status cannot be read counts
// as not existing, and a link is judged by what it leads to.
std::optional<std::string> CheckFolder(const std::string& what, const std::string& path) {
    std::error_code ec;
    if (path.empty()) return what + " is not given";
    if (!std::filesystem::exists(path, ec)) return what + " " + path + " does not exist";
    if (!std::filesystem::is_directory(path, ec)) return what + " " + path + " is not a folder";
    return std::nullopt;
}

std::optional<std::string> CheckFile(const std::string& what, const std::string& path) {
    std::error_code ec;
    if (path.empty()) return what + " is not given";
    if (!std::filesystem::exists(path, ec)) return what + " " + path + " does not exist";
    // An existing path of another kind, such as a folder or a device, ends here.
    if (!std::filesystem::is_regular_file(path, ec)) return what + " " + path + " is not a file";
    return std::nullopt;
}

}  // namespace Tools
