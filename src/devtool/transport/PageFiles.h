#pragma once
// The files of the developer tool's browser page: which request path maps to which file under
// the page folder (plain segments only, known file types only; the style libraries come from
// its node_modules), their MIME types, and reading one whole. Pure functions; any thread.
#include <filesystem>
#include <optional>
#include <string>

namespace QOV::DevTool::PageFiles {

// The Content-Type for a file extension (".js"), or nullptr for a type that is not served.
const char* MimeType(const std::string& ext);
// The file a request path names, or none; a path can never leave the page's folder.
std::optional<std::filesystem::path> MapPagePath(const std::filesystem::path& root, const std::string& path);
// A regular file of at most 16 MiB, whole, or none.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file);

}  // namespace QOV::DevTool::PageFiles
