// packer: builds the package files, manifest and version file of one resource version.
//   packer --source <Assets/Bundles folder> --rules <tag rules file> --output <server folder>
//          --version <n> [--channel mobile_release] [--app-version 1.0.0] [--platform Android]
//          [--package DefaultPackage] [--key <Ed25519 private key PEM file>]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "packages/FileUtil.h"
#include "packages/Packer.h"

int main(int argc, char** argv) {
    Packages::PackerOptions options;
    std::string rulesPath, keyPath;
    bool haveVersion = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "packer: %s needs a value\n", arg.c_str());
            return 2;
        }
        std::string value = argv[++i];
        if (arg == "--source") options.sourceRoot = value;
        else if (arg == "--rules") rulesPath = value;
        else if (arg == "--output") options.outputRoot = value;
        else if (arg == "--channel") options.channel = value;
        else if (arg == "--app-version") options.appVersion = value;
        else if (arg == "--platform") options.platform = value;
        else if (arg == "--package") options.packageName = value;
        else if (arg == "--key") keyPath = value;
        else if (arg == "--version") {
            char* end = nullptr;
            long v = std::strtol(value.c_str(), &end, 10);
            if (*end || v < 0 || v > INT32_MAX) {
                std::fprintf(stderr, "packer: bad version %s\n", value.c_str());
                return 2;
            }
            options.resourceVersion = static_cast<int32_t>(v);
            haveVersion = true;
        } else {
            std::fprintf(stderr, "packer: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (options.sourceRoot.empty() || rulesPath.empty() || options.outputRoot.empty() || !haveVersion) {
        std::fprintf(stderr, "usage: packer --source <dir> --rules <file> --output <dir> --version <n> [options]\n");
        return 2;
    }
    auto rules = Packages::FileUtil::ReadFile(rulesPath, 1 << 20);
    if (!rules) {
        std::fprintf(stderr, "packer: cannot read %s\n", rulesPath.c_str());
        return 1;
    }
    options.rulesText = *rules;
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
    std::printf("packer: %zu assets in %zu packages (%llu bytes), version %d%s -> %s\n", report->assetCount,
                report->packageCount, static_cast<unsigned long long>(report->packageBytes), options.resourceVersion,
                keyPath.empty() ? " (unsigned)" : " (signed)", report->outputDir.c_str());
    return 0;
}
