// packer: builds the package files, manifest and version file of one resource version.
//   packer --source <Assets/Bundles folder> --rules <tag rules file> --output <server folder>
//          --version <n> [--channel mobile_release] [--app-version 1.0.0] [--platform Android]
//          [--package DefaultPackage] [--key <Ed25519 private key PEM file>]
#include <cstdio>
#include <string>

#include "OptionParser.h"
#include "packages/FileUtil.h"
#include "packages/publishing/Packer.h"

// Gathers the options of one packing run, checks them, loads the rules and the optional signing
// key into memory, and passes everything to the packer in a single call. Work goes from cheap to
// costly: missing options first, then paths, then file contents, so Pack runs only once its inputs
// have been read. Each failure after option parsing prints one line to stderr and returns 1. On
// success a summary of the report goes to stdout.
int main(int argc, char** argv) {
    Packages::PackerOptions options;
    std::string rulesPath, keyPath;
    // -1 lies outside the accepted range of 0 to INT32_MAX, so it still being here after parsing
    // means the option was not given. Version 0 is therefore a valid choice.
    int version = -1;
    Tools::OptionParser parser(
        "packer", "Builds the package files, manifest and version file of one resource version.");
    parser.Text("--source", "DIR", "the Assets/Bundles folder to pack (required)", options.sourceRoot)
        .Text("--rules", "FILE", "the tag rules file (required)", rulesPath)
        .Text("--output", "DIR", "the server folder written below (required; made when missing)",
              options.outputRoot)
        .Integer("--version", "N", "the resource version (required)", 0, INT32_MAX, version)
        .Text("--channel", "NAME", "channel folder", options.channel)
        .Text("--app-version", "V", "application version folder", options.appVersion)
        .Text("--platform", "NAME", "platform folder", options.platform)
        .Text("--package", "NAME", "package name", options.packageName)
        .Text("--key", "FILE", "Ed25519 private key (PEM) that signs the version file; unsigned without",
              keyPath);
    if (auto exit = parser.Parse(argc, argv)) return *exit;
    if (options.sourceRoot.empty()) return parser.Fail("--source is required");
    if (rulesPath.empty()) return parser.Fail("--rules is required");
    if (options.outputRoot.empty()) return parser.Fail("--output is required");
    if (version < 0) return parser.Fail("--version is required");
    options.resourceVersion = static_cast<int32_t>(version);
    // All three checks run while the list is built, before the loop body; the loop then reports
    // only the first failure, in the order source, rules, key. An empty key path yields nullopt
    // and so counts as passed.
    for (auto check :
         {Tools::CheckFolder("source folder", options.sourceRoot), Tools::CheckFile("rules file", rulesPath),
          keyPath.empty() ? std::nullopt : Tools::CheckFile("key file", keyPath)}) {
        if (check) {
            std::fprintf(stderr, "packer: %s\n", check->c_str());
            return 1;
        }
    }
    auto rules = Packages::FileUtil::ReadFile(rulesPath, 1 << 20);
    // Reading can still fail after the path check passed, so the result is tested again before it
    // is dereferenced.
    if (!rules) {
        std::fprintf(stderr, "packer: cannot read %s\n", rulesPath.c_str());
        return 1;
    }
    options.rulesText = *rules;
    // Without a key path, privateKeyPem keeps its default, and the same test on keyPath picks
    // "(unsigned)" in the summary below.
    if (!keyPath.empty()) {
        auto key = Packages::FileUtil::ReadFile(keyPath, 1 << 16);
        if (!key) {
            std::fprintf(stderr, "packer: cannot read the key file %s\n", keyPath.c_str());
            return 1;
        }
        options.privateKeyPem = *key;
    }
    auto report = Packages::Pack(options);
    if (!report) {
        std::fprintf(stderr, "packer: %s\n", report.Error().c_str());
        return 1;
    }
    // The cast makes the byte count match %llu whatever integer type the report uses.
    std::printf("packer: %zu assets in %zu packages (%llu bytes), version %d%s -> %s\n", report->assetCount,
                report->packageCount, static_cast<unsigned long long>(report->packageBytes),
                options.resourceVersion, keyPath.empty() ? " (unsigned)" : " (signed)",
                report->outputDir.c_str());
    return 0;
}
