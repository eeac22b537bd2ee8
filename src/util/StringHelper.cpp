#include "util/StringHelper.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <limits>

#include "engine/Log.h"
#include "util/Utf8.h"

namespace Core {
namespace {

// Atomic, so installing a look-up while another thread reads it is no data race. Null means that
// none is installed.
std::atomic<StringHelper::LanguageLookup> g_languageLookup{nullptr};

// 'a' is 1 wide, 中 (U+4E2D) is 2 and U+1F600 is 4.
int WidthOf(char32_t cp) {
    if (cp < 0x80) return 1;
    return cp < 0x10000 ? 2 : 4;  // two units of 2 each outside the BMP
}

// The members of SpecificChar, decoded once: the class text is the one source of truth.
const std::vector<char32_t>& SpecificChars() {
    // A function-local static is initialised once, even when several threads arrive together.
    static const std::vector<char32_t> members = [] {
        std::vector<char32_t> out;
        // Cuts off the outer '[' and ']' that delimit the class and are not members themselves.
        const std::string_view body =
            StringHelper::SpecificChar.substr(1, StringHelper::SpecificChar.size() - 2);
        for (std::size_t i = 0; i < body.size();) {
            // Steps over the backslash so that Decode reads the character behind it: "\\-" adds
            // '-' alone.
            if (body[i] == '\\') ++i;  // an escaped member
            out.push_back(Utf8::Decode(body, i));
        }
        return out;
    }();
    return members;
}

constexpr std::array<std::string_view, 10> kDigits = {"零", "一", "二", "三", "四",
                                                      "五", "六", "七", "八", "九"};

// Reads 0..9999 with 千/百/十; inner zeros collapse to one 零, trailing zeros are silent.
void AppendGroup(std::string& out, int group, bool dropLeadingOne) {
    static constexpr std::array<std::string_view, 4> kPlaces = {"千", "百", "十", ""};
    // 1050 splits into 1, 0, 5, 0. The places are matched by index, so the order must be that of
    // kPlaces.
    const int digits[4] = {group / 1000, group / 100 % 10, group / 10 % 10, group % 10};
    bool emitted = false;
    bool zeroPending = false;
    for (int k = 0; k < 4; ++k) {
        const int d = digits[k];
        if (d == 0) {
            // A zero counts only after a digit has been written, so 50 gets no leading 零. The flag
            // is spent by the next non-zero digit: 1005 gives 一千零五, while in 1500 it is still
            // pending at the end and nothing is written.
            zeroPending = emitted;
            continue;
        }
        if (zeroPending) out += kDigits[0];
        zeroPending = false;
        // 十 alone for 10..19 at the very start of the number.
        if (!(dropLeadingOne && !emitted && k == 2 && d == 1)) out += kDigits[d];
        out += kPlaces[k];
        emitted = true;
    }
}

}  // namespace

bool StringHelper::Contains(std::string_view str, std::string_view value) {
    return str.find(value) != std::string_view::npos;
}

// Searches left to right and resumes behind each hit in the source, so inserted text is never
// searched again: "aaa" with "aa" replaced by "b" gives "ba".
std::string StringHelper::Replace(std::string_view str, std::string_view oldValue,
                                  std::string_view newValue) {
    // An empty pattern is found at every position without moving pos, so the loop below would not
    // end.
    if (oldValue.empty()) return std::string(str);
    std::string out;
    out.reserve(str.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = str.find(oldValue, pos);
        if (hit == std::string_view::npos) break;
        out.append(str.substr(pos, hit - pos));
        out.append(newValue);
        pos = hit + oldValue.size();
    }
    out.append(str.substr(pos));
    return out;
}

int StringHelper::Length(std::string_view str) {
    int width = 0;
    for (std::size_t i = 0; i < str.size();)
        width += WidthOf(Utf8::Decode(str, i));
    return width;
}

std::string StringHelper::InputRevise(std::string_view str, int limitLen) {
    // Start positions of each character, so characters can be dropped from the end.
    std::vector<std::size_t> starts;
    // Widths run parallel to starts, so dropping a character needs no second decoding.
    std::vector<int> widths;
    int width = 0;
    for (std::size_t i = 0; i < str.size();) {
        starts.push_back(i);
        const int w = WidthOf(Utf8::Decode(str, i));
        widths.push_back(w);
        width += w;
    }
    // Takes characters off the end one by one. "ab中" has width 4; for a limit of 3, 中 goes and
    // "ab" with width 2 remains. The keep > 0 test ends the loop for a negative limit, which gives
    // the empty text.
    std::size_t keep = starts.size();
    while (keep > 0 && width > limitLen) {
        --keep;
        width -= widths[keep];
    }
    // starts[keep] is the byte where the first dropped character begins. With nothing dropped
    // there is no such entry, so the full size is used.
    return std::string(str.substr(0, keep == starts.size() ? str.size() : starts[keep]));
}

bool StringHelper::HasChinese(std::string_view str) {
    for (std::size_t i = 0; i < str.size();) {
        const char32_t cp = Utf8::Decode(str, i);
        if (cp >= 0x4E00 && cp <= 0x9FA5) return true;
    }
    return false;
}

std::string StringHelper::numberToThousands(std::int64_t value) {
    // Digits of the magnitude without overflow for INT64_MIN.
    const bool negative = value < 0;
    // Unsigned subtraction wraps by definition, so INT64_MIN gives 2^63, which a signed negation
    // could not hold.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits still to come are a multiple of three: in "1234567"
        // before i = 1 (six left) and i = 4 (three left). i > 0 keeps "123" from starting with a
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Reads blanks, a sign, digits with commas, an optional fraction of zeros and blanks again;
// whatever is left over at the end makes it fail. The empty text gives 0 without a warning, but
// text of blanks alone is logged.
std::int32_t StringHelper::thousandthToNumber(std::string_view value) {
    if (value.empty()) return 0;
    auto fail = [&]() {
        Engine::Debug::LogWarning("thousandthToNumber: not a whole number: " + std::string(value));
        return 0;
    };
    std::size_t i = 0;
    const std::size_t n = value.size();
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < n && isSpace(value[i]))
        ++i;
    bool negative = false;
    if (i < n && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    std::int64_t magnitude = 0;
    bool anyDigit = false;
    for (; i < n; ++i) {
        const char c = value[i];
        if (c >= '0' && c <= '9') {
            magnitude = magnitude * 10 + (c - '0');
            anyDigit = true;
            // The limit is 2147483648, one above the largest int32, because the smallest int32 has
            // that magnitude. Testing after each digit also keeps the 64-bit value from
            // overflowing on long input.
            if (magnitude > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
                return fail();
        } else if (c == ',' && anyDigit) {
            continue;  // group separators may stand between digits
        } else {
            // Not an error yet: the character may be the point or a trailing blank, which the
            // steps below take up. A comma before the first digit also ends up here and then fails
            // for want of a digit.
            break;
        }
    }
    if (!anyDigit) return fail();
    // Skips only zeros after the point. "12.50" stops at the 5 and fails the end test; "12."
    // passes.
    if (i < n && value[i] == '.') {
        for (++i; i < n && value[i] == '0'; ++i) {
        }
    }
    while (i < n && isSpace(value[i]))
        ++i;
    if (i != n) return fail();
    const std::int64_t result = negative ? -magnitude : magnitude;
    // Catches +2147483648, which the limit in the loop lets through for the sake of the negative
    // sign.
    if (result > std::numeric_limits<std::int32_t>::max() ||
        result < std::numeric_limits<std::int32_t>::min())
        return fail();
    return static_cast<std::int32_t>(result);
}

// Removes U+0020 only; tabs, line breaks and the full-width space stay. Going by bytes is enough,
// since bytes of a multi-byte UTF-8 character are 0x80 or above.
std::string StringHelper::RemoveAllSpaces(std::string_view str) {
    std::string out;
    out.reserve(str.size());
    for (char c : str)
        if (c != ' ') out += c;
    return out;
}

// One pass over the template. Arguments are appended without being scanned, so an argument that
// contains "{1}" appears literally.
std::string StringHelper::ToFormat(std::string_view str, std::span<const std::string> args) {
    if (str.empty()) return std::string(str);
    std::string out;
    out.reserve(str.size());
    std::size_t i = 0;
    while (i < str.size()) {
        if (str[i] == '{') {
            std::size_t j = i + 1;
            std::size_t index = 0;
            bool digits = false;
            // A leading zero is only the index 0 itself: "{01}" is text.
            const bool leadingZero = j + 1 < str.size() && str[j] == '0' && str[j + 1] != '}';
            // j starts at i + 1, so at most nine digits are read and index cannot overflow.
            while (!leadingZero && j < str.size() && str[j] >= '0' && str[j] <= '9' && j - i < 10) {
                index = index * 10 + static_cast<std::size_t>(str[j] - '0');
                digits = true;
                ++j;
            }
            if (digits && j < str.size() && str[j] == '}' && index < args.size()) {
                out += args[index];
                i = j + 1;
                continue;
            }
        }
        // A brace that starts no valid placeholder is copied alone and the scan goes on right
        // behind it, so "{{0}" with the argument x gives "{x".
        out += str[i++];
    }
    return out;
}

std::string StringHelper::RemoverSpecificChar(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (std::size_t i = 0; i < word.size();) {
        // Remembers where the character began, so that kept characters are copied as their
        // original bytes and not encoded anew.
        const std::size_t start = i;
        const char32_t cp = Utf8::Decode(word, i);
        const auto& specific = SpecificChars();
        if (std::find(specific.begin(), specific.end(), cp) == specific.end())
            out.append(word.substr(start, i - start));
    }
    return out;
}

// Tests bytes, not characters. Every byte of a non-ASCII character is outside the set, so such
// text gives false.
bool StringHelper::IsEnglishOrNumber(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return EnglishOrNumberString.find(c) != std::string_view::npos; });
}

// Splits the magnitude into groups of four digits, lowest first, then reads them from the top,
// each followed by its unit. 100005 becomes the groups 10 and 5 and reads 十万零五.
std::string StringHelper::ToChinese(std::int64_t num) {
    if (num == 0) return std::string(kDigits[0]);
    std::string out;
    std::uint64_t magnitude = static_cast<std::uint64_t>(num);
    if (num < 0) {
        out = "负";
        // Negated as unsigned, so INT64_MIN works as well.
        magnitude = 0 - magnitude;
    }
    // Groups of four digits: 万 and 亿 units, 万亿 and 亿亿 beyond (uint64 has at most five groups).
    static constexpr std::array<std::string_view, 5> kGroupUnits = {"", "万", "亿", "万亿", "亿亿"};
    std::array<int, 5> groups{};
    int top = 0;
    // The magnitude is not zero here, so top ends on the highest group, which is itself non-zero.
    for (int k = 0; k < 5 && magnitude > 0; ++k) {
        groups[k] = static_cast<int>(magnitude % 10000);
        magnitude /= 10000;
        top = k;
    }
    bool emitted = false;
    bool zeroPending = false;
    for (int k = top; k >= 0; --k) {
        const int g = groups[k];
        if (g == 0) {
            // An all-zero group writes neither digits nor unit, so 100000000 is 一亿 without a 万.
            zeroPending = emitted;
            continue;
        }
        // 零 marks a skipped group or a missing thousands digit: 10500 reads 一万零五百, but 12000 reads
        // 一万二千.
        if (emitted && (zeroPending || g < 1000)) out += kDigits[0];
        // The 一 of 十 may be dropped only in the first group written: 15 is 十五, but 100010 is
        // 十万零一十. The sign does not count as output, so -15 is 负十五.
        AppendGroup(out, g, !emitted);
        out += kGroupUnits[k];
        emitted = true;
        zeroPending = false;
    }
    return out;
}

void StringHelper::SetLanguageLookup(LanguageLookup lookup) {
    g_languageLookup.store(lookup);
}

std::string StringHelper::ToLanguage(std::string_view formatStr, std::span<const std::string> args) {
    // Loaded once, so the null test and the call use the same pointer even if it is replaced in
    // between.
    const LanguageLookup lookup = g_languageLookup.load();
    const std::string text = lookup ? lookup(formatStr) : std::string(formatStr);
    return ToFormat(text, args);
}

std::string StringHelper::ReplaceLine(std::string_view str) {
    return Replace(str, "\\n", "\n");
}

std::string StringHelper::sha256(std::string_view randomString) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success. On failure the result is empty, which cannot be mistaken
    // for a digest.
    if (EVP_Digest(randomString.data(), randomString.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        Engine::Debug::LogError("sha256: digest failed");
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::size_t{length} * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0x3F gives "3f".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

std::u16string StringHelper::ToUtf16(std::string_view utf8) {
    // At most one unit per byte; written through a pointer and trimmed at the end.
    std::u16string out(utf8.size(), u'\0');
    char16_t* o = out.data();
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        Utf8::EncodeUtf16(Utf8::Decode(utf8, i), [&o](char16_t unit) { *o++ = unit; });
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string StringHelper::ToUtf8(std::u16string_view utf16) {
    // At most three bytes per unit (a surrogate pair is two units and four bytes).
    std::string out(utf16.size() * 3, '\0');
    char* o = out.data();
    const std::size_t n = utf16.size();
    for (std::size_t i = 0; i < n;) {
        if (utf16[i] < 0x80) {
            *o++ = static_cast<char>(utf16[i++]);
            continue;
        }
        // A lone surrogate has no UTF-8 form.
        const char32_t cp = Utf8::DecodeUtf16(utf16, i);
        o = Utf8::Write(o, Utf8::IsSurrogate(cp) ? Utf8::REPLACEMENT : cp);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

// to_chars gives the shortest text that reads back as the same value, whatever the locale, and
// fits easily in the buffer. It writes no terminator, so result.ptr marks the end.
std::string StringHelper::ToText(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Kept apart from the double form: 0.1f prints as 0.1, whereas widened to double it would show the
// digits of its rounding error.
std::string StringHelper::ToText(float v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

}  // namespace Core
