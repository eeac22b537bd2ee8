// Reading of received envelopes: a strict JSON reader that decodes only what the envelope
// needs ("msg" and "result") and validates everything else it skips.
#include <array>
#include <cstring>

#include "network/JProtocol.h"
#include "util/Utf8.h"

namespace Network {

namespace {

// SkipValue and SkipContainer call each other once per nested container, so this limits the stack
// that received text can use. A member value of the envelope is level 1; a value at level 257
// fails, even a plain number.
constexpr int kMaxDepth = 256;

// Bytes that end a plain run inside a string: quote, backslash, control and non-ASCII bytes.
constexpr std::array<bool, 256> MakeStopTable() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[std::size_t(c)] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
    return table;
}
// Byte 0x7F does not stop a run, since JSON allows it unescaped, although the writer escapes it.
constexpr std::array<bool, 256> kStringStop = MakeStopTable();

// A one-pass cursor over the text. m_pos is the next unread byte and each reading method starts
// there; on failure the reason goes into m_error and false travels up to ReadEnvelope, which
// builds the caller's message. Neither field is ever reset, so one Reader serves one envelope. The
// text is only viewed and must outlive the Reader.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // Reads the envelope into out, reusing the capacity of its strings. On failure out is
    // unspecified and the error text is set.
    bool ReadEnvelope(JProtocol& out, std::string& error) {
        SkipSpace();
        if (!Consume('{')) return Fail(error, "envelope is not a JSON object");
        bool haveMsg = false;
        // Starts true so that an envelope without "msg" is reported as lacking it, not as having
        // one of the wrong type.
        bool msgIsString = true;
        bool haveResult = false;  // out.result holds this envelope's text (kept, not reset, so
                                  // its capacity serves the next envelope)
        out.msg.clear();
        SkipSpace();
        if (!Consume('}')) {
            for (;;) {
                SkipSpace();
                std::string_view key;
                if (!ReadKey(key)) return Fail(error, m_error.empty() ? "expected a member name" : m_error);
                SkipSpace();
                if (!Consume(':')) return Fail(error, "expected ':'");
                SkipSpace();
                if (key == "msg") {
                    haveMsg = true;
                    if (Peek() == '"') {
                        // ReadString appends, so a repeated "msg" must start from empty. The last
                        // one wins, for its type too: a number followed by a string is accepted,
                        // the reverse fails at the end.
                        out.msg.clear();
                        if (!ReadString(&out.msg)) return Fail(error, m_error);
                        msgIsString = true;
                    } else {
                        if (!SkipValue(1)) return Fail(error, m_error);
                        msgIsString = false;
                    }
                } else if (key == "result") {
                    haveResult = true;
                    if (Peek() == '"') {
                        if (out.result) {
                            out.result->clear();
                        } else {
                            out.result.emplace();
                        }
                        if (!ReadString(&*out.result)) return Fail(error, m_error);
                    } else {
                        const std::size_t start = m_pos;
                        if (!SkipValue(1)) return Fail(error, m_error);
                        // SkipValue has checked the value and stopped right behind it, so raw
                        // holds exactly its text. For {"result": [1, 2] } that is [1, 2], with the
                        // inner space kept.
                        const std::string_view raw = m_text.substr(start, m_pos - start);
                        if (raw == "null") {
                            // A null counts as no result, even after an earlier "result" string in
                            // the same envelope; the reset at the end then drops that text.
                            haveResult = false;
                        } else if (out.result) {
                            out.result->assign(raw);
                        } else {
                            out.result.emplace(raw);
                        }
                    }
                } else if (!SkipValue(1)) {
                    return Fail(error, m_error);
                }
                SkipSpace();
                // After a comma the loop demands another member name, so {"msg":"a",} fails.
                if (Consume(',')) continue;
                if (Consume('}')) break;
                return Fail(error, "expected ',' or '}'");
            }
        }
        SkipSpace();
        if (m_pos != m_text.size()) return Fail(error, "unexpected text after the envelope");
        if (!msgIsString) return Fail(error, "envelope member \"msg\" is not a string");
        if (!haveMsg) return Fail(error, "envelope has no \"msg\"");
        // out may still carry the result of an earlier message, which would otherwise pass for
        // part of this one.
        if (!haveResult) out.result.reset();
        return true;
    }

private:
    bool Fail(std::string& error, std::string why) const {
        if (why.empty()) why = "malformed JSON";
        // m_pos is where reading stopped, which can lie behind the cause: a "msg" of the wrong
        // type is reported only once the whole text has been read.
        error = "invalid envelope at byte " + std::to_string(m_pos) + ": " + why;
        return false;
    }

    // A member name: a view of the text when it has no escapes, else decoded into m_key.
    bool ReadKey(std::string_view& key) {
        if (Peek() != '"') return Error("expected a member name");
        std::size_t run = m_pos + 1;
        while (run < m_text.size() && !kStringStop[static_cast<std::uint8_t>(m_text[run])])
            ++run;
        if (run < m_text.size() && m_text[run] == '"') {
            key = m_text.substr(m_pos + 1, run - m_pos - 1);
            m_pos = run + 1;
            return true;
        }
        m_key.clear();
        if (!ReadString(&m_key)) return false;
        // This view points into m_key and holds until the next escaped name is read here. Names
        // inside skipped objects are not decoded, so they cannot overwrite it.
        key = m_key;
        return true;
    }
    bool Error(const char* why) {
        // The first reason is kept, as it is the one closest to the cause. The fixed false lets
        // callers fail with a single return.
        if (m_error.empty()) m_error = why;
        return false;
    }
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool Consume(char c) {
        // Peek gives '\0' both at the end and for a real zero byte, so the bounds test is what
        // keeps m_pos inside the text.
        if (Peek() != c || m_pos >= m_text.size()) return false;
        ++m_pos;
        return true;
    }
    void SkipSpace() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++m_pos;
        }
    }

    // Picks the reader from the first byte and leaves m_pos right behind the value. At the end of
    // the text Peek yields '\0', which ends in "expected a value".
    bool SkipValue(int depth) {
        if (depth > kMaxDepth) return Error("nesting too deep");
        const char c = Peek();
        if (c == '"') return ReadString(nullptr);
        if (c == '{') return SkipContainer('}', true, depth);
        if (c == '[') return SkipContainer(']', false, depth);
        if (c == 't') return Literal("true");
        if (c == 'f') return Literal("false");
        if (c == 'n') return Literal("null");
        if (c == '-' || (c >= '0' && c <= '9')) return Number();
        return Error("expected a value");
    }

    // Expects m_pos on the opening bracket, which SkipValue has already looked at. depth is the
    // level of this container, and its elements are one deeper.
    bool SkipContainer(char close, bool isObject, int depth) {
        ++m_pos;
        SkipSpace();
        // The only place where a container may close without a value before it, so [] passes while
        // [1,] fails.
        if (Consume(close)) return true;
        for (;;) {
            SkipSpace();
            if (isObject) {
                if (Peek() != '"') return Error("expected a member name");
                if (!ReadString(nullptr)) return false;
                SkipSpace();
                if (!Consume(':')) return Error("expected ':'");
                SkipSpace();
            }
            if (!SkipValue(depth + 1)) return false;
            SkipSpace();
            if (Consume(',')) continue;
            if (Consume(close)) return true;
            return Error(isObject ? "expected ',' or '}'" : "expected ',' or ']'");
        }
    }

    bool Literal(const char* word) {
        const std::size_t length = std::strlen(word);
        // Near the end of the text substr returns fewer bytes, so a cut-off "tru" compares
        // unequal. Only the word itself is checked: in "truex" the x is left for the caller, which
        // finds no comma or closing bracket there.
        if (m_text.substr(m_pos, length) != word) return Error("invalid literal");
        m_pos += length;
        return true;
    }

    bool Digits() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            ++m_pos;
        // False when no digit was there, which is how Number refuses "-", "1." and "1e".
        return m_pos > start;
    }

    bool Number() {
        Consume('-');
        // A leading zero stands alone, as JSON requires. In 01 the number ends after the 0, and
        // the caller then fails on the 1.
        if (Peek() == '0') {
            ++m_pos;
        } else if (!Digits()) {
            return Error("invalid number");
        }
        if (Consume('.') && !Digits()) return Error("invalid number");
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_pos;
            if (Peek() == '+' || Peek() == '-') ++m_pos;
            if (!Digits()) return Error("invalid number");
        }
        return true;
    }

    int HexDigit(char c) const {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Expects m_pos on the first of the four digits and moves it only on success. Each digit
    // shifts the earlier ones up by four bits, so 00e9 gives 0xE9.
    bool Hex4(std::uint32_t& unit) {
        if (m_pos + 4 > m_text.size()) return Error("truncated \\u escape");
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = HexDigit(m_text[m_pos + std::size_t(k)]);
            if (digit < 0) return Error("invalid \\u escape");
            unit = unit << 4 | std::uint32_t(digit);
        }
        m_pos += 4;
        return true;
    }

    // Validates one UTF-8 sequence of a multi-byte character starting at m_pos.
    bool Utf8Sequence(std::string* out) {
        const std::size_t start = m_pos;
        if (!Core::Utf8::TryDecode(m_text, m_pos)) return Error("invalid UTF-8");
        // The bytes are copied as they came, not encoded again; this relies on TryDecode having
        // moved m_pos past the sequence.
        if (out) out->append(m_text.data() + start, m_pos - start);
        return true;
    }

    // Reads a string literal at m_pos; decodes it into out when out is given.
    bool ReadString(std::string* out) {
        if (!Consume('"')) return Error("expected a string");
        for (;;) {
            // Copy the plain run in one go.
            std::size_t run = m_pos;
            while (run < m_text.size() && !kStringStop[static_cast<std::uint8_t>(m_text[run])])
                ++run;
            // Without out the string is still checked in full, so skipped members must be valid
            // too.
            if (out && run > m_pos) out->append(m_text.data() + m_pos, run - m_pos);
            m_pos = run;
            if (m_pos >= m_text.size()) return Error("unterminated string");
            const auto c = static_cast<std::uint8_t>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20) return Error("control character in string");
            if (c >= 0x80) {
                if (!Utf8Sequence(out)) return false;
                continue;
            }
            // Backslash escape.
            ++m_pos;
            if (m_pos >= m_text.size()) return Error("unterminated string");
            // Stepping past the escape letter here leaves m_pos on the first hex digit, where Hex4
            // expects it.
            const char e = m_text[m_pos++];
            char plain = 0;
            switch (e) {
                case '"':
                    plain = '"';
                    break;
                case '\\':
                    plain = '\\';
                    break;
                case '/':
                    plain = '/';
                    break;
                case 'b':
                    plain = '\b';
                    break;
                case 'f':
                    plain = '\f';
                    break;
                case 'n':
                    plain = '\n';
                    break;
                case 'r':
                    plain = '\r';
                    break;
                case 't':
                    plain = '\t';
                    break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!Hex4(unit)) return false;
                    // A low surrogate is valid only as the second half of a pair, and the branch
                    // below consumes those, so one seen here has no partner.
                    if (unit >= 0xDC00 && unit <= 0xDFFF) return Error("lone low surrogate");
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (m_text.substr(m_pos, 2) != "\\u") return Error("lone high surrogate");
                        m_pos += 2;
                        if (!Hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return Error("lone high surrogate");
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (out) Core::Utf8::Append(*out, unit);
                    // The character is already written, so this skips the push_back below, which
                    // would add a zero byte.
                    continue;
                }
                default:
                    return Error("invalid escape");
            }
            if (out) out->push_back(plain);
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_error;
    std::string m_key;  // an escaped member name, decoded
};

}  // namespace

// Each call gets a fresh Reader, so no position or reason carries over between messages. error is
// written only on failure; after a success it keeps its old content.
bool JProtocol::ParseInto(std::string_view text, JProtocol& out, std::string& error) {
    return Reader(text).ReadEnvelope(out, error);
}

JProtocolParseResult JProtocol::Parse(std::string_view text) {
    JProtocolParseResult parsed;
    JProtocol envelope;
    // The envelope is handed over only on success, so a half-filled one never reaches the caller.
    if (ParseInto(text, envelope, parsed.error)) parsed.envelope = std::move(envelope);
    return parsed;
}

}  // namespace Network
