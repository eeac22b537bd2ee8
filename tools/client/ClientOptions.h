#pragma once
// What the client runs with. The defaults are the embedded ones: the sample content that
// ships with the source tree, a data folder under the current directory, and a short demo run.
#include <optional>
#include <string>

namespace Client {

struct ClientOptions {
    std::string sampleDir;
    std::string dataDir;
    double runSeconds = 20.0;  // at most; the demo quits by itself when it is done (0: no limit)
};

// Reads "--seconds N", "--data DIR" and "--sample DIR"; nullopt (with a message on stderr)
// for anything else.
std::optional<ClientOptions> ParseClientOptions(int argc, char** argv, ClientOptions defaults);

}  // namespace Client
