// Envelope reading: any bytes either parse or fail cleanly; what parses writes back to ASCII
// text that parses to the same envelope.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "network/JProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed =
        Network::JProtocol::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.envelope) {
        if (parsed.error.empty()) std::abort();
        return 0;
    }
    const std::string written = parsed.envelope->ToJson();
    for (char c : written) {
        if (c < 32 || c > 126) std::abort();
    }
    const auto again = Network::JProtocol::Parse(written);
    if (!again.envelope || again.envelope->msg != parsed.envelope->msg) std::abort();
    // A result kept as raw JSON text (not a string) round-trips as a string of that text.
    if (again.envelope->result != parsed.envelope->result) std::abort();
    return 0;
}
