#pragma once
// What the client runs with. The defaults are the embedded ones: the sample content that
// ships with the source tree, a data folder under the current directory, and a short demo run.
#include <string>
#include <variant>

namespace Client {

struct ClientOptions {
    std::string sampleDir;
    std::string dataDir;
    double runSeconds = 20.0;  // at most; the demo quits by itself when it is done (0: no limit)
};

// Reads "--seconds S", "--data DIR" and "--sample DIR" (the shared tool conventions,
// docs/TOOLS.md): the options to run with, or the exit status (0 after --help, 2 for a bad
// command line, 1 for a sample folder that does not exist).
std::variant<ClientOptions, int> ParseClientOptions(int argc, char** argv, ClientOptions defaults);

}  // namespace Client
