#include "ClientOptions.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace Client {

std::optional<ClientOptions> ParseClientOptions(int argc, char** argv, ClientOptions options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) {
            const std::string_view value = argv[++i];
            double seconds = -1;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (ec != std::errc() || end != value.data() + value.size() || seconds < 0) {
                std::fprintf(stderr, "qov_client: --seconds wants a number of seconds, got '%s'\n", argv[i]);
                return std::nullopt;
            }
            options.runSeconds = seconds;
        } else if (arg == "--data" && hasValue) {
            options.dataDir = argv[++i];
        } else if (arg == "--sample" && hasValue) {
            options.sampleDir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: qov_client [--seconds N] [--data DIR] [--sample DIR]\n");
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace Client
