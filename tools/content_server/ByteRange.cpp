/*
 * Reads a Range header against a file size and decides between the whole file, one inclusive span
 * of bytes, or a refusal. Parse trims the text and splits it at the first dash, Number converts
 * each side, and the result is cut to the file. Text that can't be read leads to the whole file,
 * while a readable range that fits no byte is refused.
 */
#include "ByteRange.h"

#include <limits>
#include <optional>

namespace ContentServer {
namespace {

// Decimal digits only; saturates at the largest 64-bit value. Empty or other text: none.
std::optional<uint64_t> Number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        auto digit = static_cast<uint64_t>(c - '0');
        // The test comes before the multiplication, so the product can't wrap. At
        // 1844674407370955161 a digit 5 still gives the exact maximum, while 6 saturates; further
        // digits then leave the value there.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

ByteRange ByteRange::Parse(std::string_view header, uint64_t size) {
    ByteRange whole;
    ByteRange refused;
    refused.kind = Kind::Unsatisfiable;
    header = Trim(header);
    constexpr std::string_view kUnit = "bytes=";
    if (header.substr(0, kUnit.size()) != kUnit) {
        return whole;
    }
    std::string_view rangeSet = Trim(header.substr(kUnit.size()));
    if (rangeSet.find(',') != std::string_view::npos) {
        return whole;
    }
    size_t dash = rangeSet.find('-');
    if (dash == std::string_view::npos) {
        return whole;
    }
    std::string_view firstText = Trim(rangeSet.substr(0, dash));
    std::string_view lastText = Trim(rangeSet.substr(dash + 1));
    ByteRange r;
    r.kind = Kind::Partial;
    if (firstText.empty()) {
        auto suffix = Number(lastText);
        if (!suffix) {
            return whole;
        }
        if (*suffix == 0 || size == 0) {
            return refused;
        }
        // With size 1000, "-200" gives 800 to 999, and "-5000" gives 0 to 999 instead of an
        // underflow.
        r.first = *suffix >= size ? 0 : size - *suffix;
        r.last = size - 1;
        return r;
    }
    auto first = Number(firstText);
    if (!first) {
        return whole;
    }
    std::optional<uint64_t> last;
    if (!lastText.empty()) {
        last = Number(lastText);
        if (!last) {
            return whole;
        }
        if (*last < *first) {
            return refused;
        }
    }
    if (*first >= size) {
        return refused;
    }
    r.first = *first;
    // size is above *first here, so size - 1 can't underflow. With size 1000, "900-5000" and
    // "900-" both end at 999.
    r.last = last && *last < size - 1 ? *last : size - 1;
    return r;
}

}  // namespace ContentServer
