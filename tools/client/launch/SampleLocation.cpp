/*
 * Finds folders by probing the file system for the directory or file that marks each one.
 * DefaultSampleFolder derives a start folder from the running executable, and FindSampleFolder
 * tries the installed place before climbing the parents.
 */
#include "launch/SampleLocation.h"

#include <filesystem>

namespace Client {

namespace fs = std::filesystem;

namespace {
bool IsSample(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder / "BuiltinResources", error);
}
}  // namespace

std::string FindSampleFolder(const std::string& executableFolder) {
    const fs::path start = fs::path(executableFolder).lexically_normal();
    const fs::path installed = (start / ".." / "share" / "qov" / "sample").lexically_normal();
    if (IsSample(installed)) return installed.string();
    for (fs::path folder = start; !folder.empty(); folder = folder.parent_path()) {
        if (IsSample(folder / "sample")) return (folder / "sample").string();
        // The root is its own parent, so the climb stops here; a relative path ends at the empty
        // path instead.
        if (folder == folder.parent_path()) break;
    }
    return installed.string();
}

std::string FindDevToolPage(const std::string& sampleDir) {
    const fs::path parent = fs::path(sampleDir).lexically_normal().parent_path();
    for (const fs::path& page : {parent / "devtool", parent / "web" / "devtool"}) {
        std::error_code error;
        if (fs::is_regular_file(page / "index.html", error)) return page.string();
    }
    return {};
}

std::string DefaultSampleFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the search starts from the current folder.
    return FindSampleFolder(error ? fs::current_path(error).string() : self.parent_path().string());
}

}  // namespace Client
