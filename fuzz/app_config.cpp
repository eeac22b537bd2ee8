// Fuzzes the readers of outside text in the application shell and helpers: the configuration
// document, hex texts, UTF-8 decoding and colour digits. None may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/AppConfig.h"
#include "util/ByteHelper.h"
#include "util/ColorHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = Engine::Json::parse(text.begin(), text.end(), nullptr, false);
    if (!document.is_discarded()) {
        std::string error;
        if (const auto config = Startup::AppConfig::FromJson(document, &error)) {
            // A document that was accepted reads back the same.
            const auto again = Startup::AppConfig::FromJson(config->ToJson(), &error);
            if (!again || again->ToJson() != config->ToJson()) __builtin_trap();
        } else if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
    }
    (void)Core::ByteHelper::HexStringToString(text);
    (void)Core::ByteHelper::bytesToString({data, size});
    (void)Core::ByteHelper::ToUtf16(text);
    (void)Core::ColorHelper::HexToColor(text);
    return 0;
}
