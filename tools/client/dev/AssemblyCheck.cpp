/*
 * Builds the script sources in memory and compares the result byte for byte with the packed
 * assembly and symbol files. Check and Refresh share that build; Refresh goes on to write the
 * files when they differ.
 */
#include "dev/AssemblyCheck.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "script/AssemblyBuilder.h"
#include "script/ScriptError.h"

namespace Client {

namespace {
namespace fs = std::filesystem;
// Names the files both when comparing and when writing; the two must agree, or a rebuilt assembly
// would still look stale.
constexpr const char* kName = "HotUpdateScripts";

// A file that can't be opened reads as empty, so a missing packed file counts as different, not as
// an error.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the sources; state NoSources or BuildFailed when there is nothing to compare.
AssemblyStatus Build(const std::string& sampleDir, Script::BuiltAssembly& built) {
    AssemblyStatus status;
    std::error_code error;
    // An unreadable folder also returns here, with the default state NoSources.
    if (!fs::is_directory(AssemblyCheck::SourceFolder(sampleDir), error)) return status;
    try {
        built = Script::AssemblyBuilder::FromFolder(AssemblyCheck::SourceFolder(sampleDir));
    } catch (const std::exception& e) {
        status.state = AssemblyStatus::State::BuildFailed;
        status.detail = e.what();
        return status;
    }
    status.modules = static_cast<int>(built.assembly.modules.size());
    const fs::path packed = AssemblyCheck::PackedFolder(sampleDir);
    // Both files must match: changed symbols alone make the assembly stale.
    const bool same = ReadFile(packed / (std::string(kName) + ".dll.bytes")) == built.assembly.Write() &&
                      ReadFile(packed / (std::string(kName) + ".pdb.bytes")) == built.symbols.Write();
    status.state = same ? AssemblyStatus::State::Current : AssemblyStatus::State::Stale;
    return status;
}
}  // namespace

std::string AssemblyCheck::SourceFolder(const std::string& sampleDir) {
    return (fs::path(sampleDir) / "hotfix").string();
}

std::string AssemblyCheck::PackedFolder(const std::string& sampleDir) {
    return (fs::path(sampleDir) / "content" / "Assets" / "Bundles" / "TextAsset" / "DLL").string();
}

AssemblyStatus AssemblyCheck::Check(const std::string& sampleDir) {
    Script::BuiltAssembly built;
    return Build(sampleDir, built);
}

AssemblyStatus AssemblyCheck::Refresh(const std::string& sampleDir) {
    Script::BuiltAssembly built;
    AssemblyStatus status = Build(sampleDir, built);
    // Only a stale result leads to a write. After a failed build the packed files stay untouched,
    // as there is nothing valid to replace them with.
    if (status.state != AssemblyStatus::State::Stale) return status;
    try {
        Script::AssemblyBuilder::WriteContent(built, PackedFolder(sampleDir), kName);
        status.state = AssemblyStatus::State::Rebuilt;
    } catch (const std::exception& e) {
        // A failed write shares the state of a failed build; the prefix in detail tells them
        // apart.
        status.state = AssemblyStatus::State::BuildFailed;
        status.detail = std::string("cannot write the assembly: ") + e.what();
    }
    return status;
}

}  // namespace Client
