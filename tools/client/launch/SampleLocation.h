#pragma once
// SampleLocation: where the client finds its sample folder when --sample is not given.
//
//   defaults.sampleDir = Client::DefaultSampleFolder();
//
// Relative to the running executable (/proc/self/exe), never a path of the machine that built
// it: the installed data folder "<prefix>/share/qov/sample" beside "<prefix>/bin", else the
// first "sample" folder with built-in resources in the executable's folder or one of its
// parents (a build tree inside the source tree: build/release/tools/client/qov_client finds
// <source>/sample). When neither exists, the installed location, so the error names it.
#include <string>

namespace Client {

std::string DefaultSampleFolder();
// The same search from the executable's folder (exposed for tests).
std::string FindSampleFolder(const std::string& executableFolder);
// The developer tool's page beside a sample folder: "<sample>/../devtool" when installed,
// "<sample>/../web/devtool" in the source tree; "" when neither holds an index.html.
std::string FindDevToolPage(const std::string& sampleDir);

}  // namespace Client
