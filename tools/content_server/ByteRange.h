#pragma once
// ByteRange: reads the Range header of a GET against a file of a known size.
//
// Called by the content server's request handler (its connection thread). One range of unit
// "bytes" is served: "a-b", "a-" and the suffix "-n". A last byte past the end is cut to the
// end; numbers too large for 64 bits saturate. A first byte past the end, a first byte after
// the last one, an empty suffix ("-0") or any range of an empty file cannot be satisfied
// (416). Several ranges, other units and malformed text are ignored: the whole file is served.
#include <cstdint>
#include <string_view>

namespace ContentServer {

struct ByteRange {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    uint64_t first = 0;  // Partial: first and last byte, inclusive
    uint64_t last = 0;

    static ByteRange Parse(std::string_view header, uint64_t size);
};

}  // namespace ContentServer
