#pragma once
// File helpers shared by the packer, the cache and the loaders. Writes that must survive a
// crash go through WriteFileAtomic: temporary file, fsync, rename, fsync of the folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packages/Result.h"

namespace Packages::FileUtil {

std::optional<std::string> ReadFile(const std::string& path, uint64_t maxBytes = UINT64_MAX);
Status WriteFileAtomic(const std::string& path, std::string_view bytes);
Status MakeDirs(const std::string& path);
bool FsyncPath(const std::string& path);  // a file or a folder
std::string Join(std::string_view a, std::string_view b);
std::string Parent(std::string_view path);
bool Exists(const std::string& path);
// Free bytes for an unprivileged writer on the file system holding `path`.
std::optional<uint64_t> FreeBytes(const std::string& path);

}  // namespace Packages::FileUtil
