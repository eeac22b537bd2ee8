/*
 * Small wrappers over POSIX calls and std::filesystem that report failure through the return
 * value: an empty optional, false, or a Status carrying the system's message. They keep no state
 * between calls. WriteFileAtomic builds on Parent and FsyncPath to push the rename itself to disk.
 */
#include "packages/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace Packages::FileUtil {

std::optional<std::string> ReadFile(const std::string& path, uint64_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // The size is fixed here: a file that shrinks before it is read gives nullopt, bytes appended
    // later are left out, and an empty file gives an empty string rather than nullopt.
    std::string out(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != out.size()) return std::nullopt;
    return out;
}

bool FsyncPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

Status WriteFileAtomic(const std::string& path, std::string_view bytes) {
    // Placed in the same folder as the target so that the rename stays within one file system.
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Status::Failure("cannot create " + tmp + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return Status::Failure("cannot write " + tmp + ": " + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the rename, so that the final name does not come to point at contents still
    // missing from the disk.
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return Status::Failure("cannot replace " + path + ": " + std::strerror(errno));
    }
    FsyncPath(Parent(path));
    return Status::Success();
}

Status MakeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return Status::Failure("cannot create folder " + path + ": " + ec.message());
    return Status::Success();
}

std::string Join(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    std::string out(a);
    if (out.back() != '/') out.push_back('/');
    out += b;
    return out;
}

std::string Parent(std::string_view path) {
    size_t slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
    // folder.
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<uint64_t> FreeBytes(const std::string& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4096000. The cast comes
    // first so the product is computed in 64 bits.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace Packages::FileUtil
