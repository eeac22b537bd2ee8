// Fuzzes the version file reader and the signature check on what it returns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "packages/formats/Ed25519.h"
#include "packages/formats/VersionFile.h"

// Whatever parses must survive being written out and parsed again with the same canonical text, or
// the process traps; input that fails to parse just ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the key pair is generated on the first input only and later runs reuse its public
    // half.
    static const std::string publicKey = Packages::Ed25519::GenerateKeyPair().second;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto version = Packages::VersionFile::Parse(text);
    if (version) {
        (void)Packages::Ed25519::Verify(publicKey, version->CanonicalText(), version->signature);
        auto again = Packages::VersionFile::Parse(version->ToText());
        if (!again || again->CanonicalText() != version->CanonicalText()) __builtin_trap();
    }
    return 0;
}
