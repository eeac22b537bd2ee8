#include "ClientOptions.h"

#include <cstdio>

#include "OptionParser.h"

namespace Client {

std::variant<ClientOptions, int> ParseClientOptions(int argc, char** argv, ClientOptions options) {
    Tools::OptionParser parser("qov_client", "Runs the start-up into the sample game on the sample content.");
    parser
        .Number("--seconds", "S", "run at most this long (0: until the game quits)", 0, 1e9,
                options.runSeconds)
        .Text("--data", "DIR", "the persistent data folder (made when missing)", options.dataDir)
        .Text("--sample", "DIR", "the sample content folder (must exist)", options.sampleDir);
    if (auto exit = parser.Parse(argc, argv)) return *exit;
    if (auto error = Tools::CheckFolder("sample folder", options.sampleDir)) {
        std::fprintf(stderr, "qov_client: %s\n", error->c_str());
        return 1;
    }
    return options;
}

}  // namespace Client
