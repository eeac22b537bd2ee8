#pragma once
// AssemblyCheck: the sample's packed hot-fix assembly against the script sources beside it.
//
//   auto status = Client::AssemblyCheck::Check(sampleDir);           // builds in memory only
//   auto status = Client::AssemblyCheck::Refresh(sampleDir);         // --dev: writes when stale
//
// The sources are <sample>/hotfix (every .lua file, AssemblyBuilder), the packed files
// <sample>/content/Assets/Bundles/TextAsset/DLL/HotUpdateScripts.dll.bytes and .pdb.bytes,
// which the content packer takes in. The assembly is current when both files hold exactly
// what the sources build to, whatever the files' times; a missing source folder is not an
// error (a sample may ship its assembly alone). Main thread, before the content is packed.
#include <string>

namespace Client {

struct AssemblyStatus {
    enum class State {
        Current,      // the packed files are what the sources build to
        Stale,        // they differ (or are missing)
        Rebuilt,      // Refresh wrote them from the sources
        NoSources,    // no <sample>/hotfix folder
        BuildFailed,  // the sources do not build; detail has the file and line
    };
    State state = State::NoSources;
    std::string detail;  // the build error, or the write error
    int modules = 0;     // modules built from the sources
};

class AssemblyCheck {
public:
    static std::string SourceFolder(const std::string& sampleDir);
    static std::string PackedFolder(const std::string& sampleDir);
    static AssemblyStatus Check(const std::string& sampleDir);
    // Check, then writes the packed files when they are stale (Rebuilt; BuildFailed with the
    // reason when they cannot be written, the old files then stay).
    static AssemblyStatus Refresh(const std::string& sampleDir);
};

}  // namespace Client
