#pragma once
// StringHelper: text chores of a Chinese-language client (display width, trimming input,
// Chinese numerals, thousands grouping, placeholders, localised formatting, SHA-256).
//
// Texts are UTF-8 `std::string`s. Widths and "characters" are counted in UTF-16 code units,
// as the game's screens measure them: a unit below 128 is 1 wide, any other unit 2 wide, so a
// character outside the Basic Multilingual Plane (two units) is 4 wide. Invalid UTF-8 bytes
// read as U+FFFD.
//
// All operations are stateless and may run on any thread, except `ToLanguage`, which reads the
// localisation service and therefore belongs to the main thread.
// `ToLanguage` reaches the localisation table through a look-up function that the content
// layer installs (`SetLanguageLookup`); until one is installed, the key itself is formatted,
// which is what the source language shows anyway.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Core {

class StringHelper {
public:
    static constexpr std::string_view EnglishOrNumberString =
        "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The punctuation class of RemoverSpecificChar as a regular-expression character class
    // (UTF-8): 49 characters, '[', ']', '^', '-' and '\\' escaped with a backslash.
    static constexpr std::string_view SpecificChar =
        "[ \\[\\]\\^\\-_*×―()$%~!/@#…&￥—+=<>《》|！?？:：•`·、。，；,.;\"‘’“”]";

    static bool IsNullOrEmpty(const std::string* str) { return str == nullptr || str->empty(); }
    static bool IsNullOrEmpty(std::string_view str) { return str.empty(); }
    static bool isEmpty(std::string_view value) { return value.empty(); }
    static bool Contains(std::string_view str, std::string_view value);
    // Every occurrence of oldValue replaced; an empty oldValue leaves str as it is.
    static std::string Replace(std::string_view str, std::string_view oldValue, std::string_view newValue);

    // Display width in UTF-16 units (see the header comment).
    static int Length(std::string_view str);
    // Drops characters from the end until Length(str) <= limitLen. A surrogate pair is dropped
    // as a whole: half of one cannot be kept in UTF-8.
    static std::string InputRevise(std::string_view str, int limitLen);
    // Whether str contains a unified ideograph U+4E00..U+9FA5.
    static bool HasChinese(std::string_view str);

    // -1234567 -> "-1,234,567".
    static std::string numberToThousands(std::int64_t value);
    // "1,234" -> 1234, "-12.00" -> -12, "" -> 0. Text that is not such a number (letters, a
    // non-zero fraction, outside the 32-bit range) is logged as a warning and gives 0.
    static std::int32_t thousandthToNumber(std::string_view value);

    static std::string RemoveAllSpaces(std::string_view str);
    // "{i}" (i in decimal without leading zeros) replaced by args[i]; placeholders beyond the
    // arguments, and "{01}", stay as they are.
    static std::string ToFormat(std::string_view str, std::span<const std::string> args);
    template <class... Args>
    static std::string ToFormat(std::string_view str, const Args&... args) {
        const std::vector<std::string> texts{ToText(args)...};
        return ToFormat(str, std::span<const std::string>(texts));
    }
    // Removes every character of the punctuation class (49 characters, see docs/TEXT.md).
    static std::string RemoverSpecificChar(std::string_view word);
    // True when every character is in EnglishOrNumberString (so true for the empty text).
    static bool IsEnglishOrNumber(std::string_view text);
    // Standard Chinese numeral reading: 10 -> 十, 105 -> 一百零五, -3 -> 负三.
    static std::string ToChinese(std::int64_t num);

    // The localised text of formatStr, formatted with args.
    static std::string ToLanguage(std::string_view formatStr, std::span<const std::string> args);
    template <class... Args>
    static std::string ToLanguage(std::string_view formatStr, const Args&... args) {
        const std::vector<std::string> texts{ToText(args)...};
        return ToLanguage(formatStr, std::span<const std::string>(texts));
    }
    using LanguageLookup = std::string (*)(std::string_view key);
    // Installed by the localisation service; nullptr removes it. Process-wide wiring, not state.
    static void SetLanguageLookup(LanguageLookup lookup);

    // Every backslash followed by the letter n replaced by a line feed.
    static std::string ReplaceLine(std::string_view str);
    // SHA-256 of the UTF-8 bytes as 64 lower-case hexadecimal digits.
    static std::string sha256(std::string_view randomString);

    // UTF-8 <-> UTF-16 conversions used by the width rules, the word filter and the tests.
    static std::u16string ToUtf16(std::string_view utf8);
    static std::string ToUtf8(std::u16string_view utf16);

    // The text form of a format argument, as the game's scripts would print it.
    static std::string ToText(const std::string& v) { return v; }
    static std::string ToText(std::string_view v) { return std::string(v); }
    static std::string ToText(const char* v) { return v ? std::string(v) : std::string(); }
    static std::string ToText(bool v) { return v ? "True" : "False"; }
    static std::string ToText(double v);
    template <class T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)static std::string ToText(T v) {
        return std::to_string(v);
    }
    static std::string ToText(float v);
};

}  // namespace Core
