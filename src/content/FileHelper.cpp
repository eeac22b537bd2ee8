/*
 * Reads, replaces, deletes and copies files on the device. Text, byte, enciphered and screenshot
 * writes all end in ReplaceFile, which clears leftovers through RemoveStale, fills a temporary
 * file with WriteFully and renames it over the target. The enciphered calls map the logical name
 * with DecryptFilePath and pass the text through CryptoHelper on its way to or from the plain
 * calls. The shared state is s_tempCounter, which together with the process id keeps temporary
 * names apart. CopyDirectory catches exceptions; the other file-system calls report through an
 * error_code.
 */
#include "content/FileHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "content/CryptoHelper.h"
#include "core/Logger.h"
#include "engine/Application.h"
#include "engine/Texture2D.h"
#include "sdk/PlatformHelper.h"
#include "util/ByteHelper.h"

namespace Core {

namespace fs = std::filesystem;

namespace {

// Atomic because plain writes may run on several threads: each takes its own number, so two writes
// of one target do not open the same temporary file.
std::atomic<unsigned> s_tempCounter{0};

// Reads errno while building the text, so call it straight after the failing call, before another
// one can change errno.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Writes all bytes to fd, retrying short writes; false with errno set on failure.
bool WriteFully(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked: of 10 bytes it may take 4, then data moves on by
        // 4 and 6 remain. With size 0 the loop is skipped, so an empty file counts as written.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The temporary files of ReplaceFile are ".<name>.tmp<pid>-<n>".
constexpr std::string_view TEMP_MARK = ".tmp";

// The writing process of a temporary file of ours and the name of its target, or none when the
// name is not of that pattern.
std::optional<std::pair<pid_t, std::string>> ParseTemporaryName(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    // The last mark is the one ReplaceFile appended, so a target whose own name contains ".tmp"
    // still parses: ".a.tmp.tmp12-0" gives pid 12 and "a.tmp". A mark below index 2 would leave no
    // target name.
    const std::size_t mark = name.rfind(TEMP_MARK);
    if (mark == std::string::npos || mark < 2) return std::nullopt;
    const std::string_view tail = std::string_view(name).substr(mark + TEMP_MARK.size());
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size()) return std::nullopt;
    // Digits around exactly one dash are accepted; anything else is taken for a foreign file and
    // left alone.
    if (tail.find_first_not_of("0123456789-") != std::string_view::npos ||
        tail.find('-', dash + 1) != std::string_view::npos)
        return std::nullopt;
    pid_t pid = 0;
    // A number too large for pid_t comes back as an error, so such a name is rejected too.
    const auto [end, error] = std::from_chars(tail.data(), tail.data() + dash, pid);
    if (error != std::errc() || end != tail.data() + dash || pid <= 0) return std::nullopt;
    return std::make_pair(pid, name.substr(1, mark - 1));
}

// A writer that is gone: not this process (whose other threads may be writing) and no process
// of that number runs (a live one, even another user's, may be writing still).
bool WriterIsGone(pid_t pid) {
    // Signal 0 delivers nothing and just tests whether the process exists. If the number has been
    // reused by another process, the file stays until that one ends.
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Looks at the folder itself, not its subfolders. With onlyFor null the leftovers of every target
// qualify, otherwise those of that one name. A folder that cannot be listed sets ec, which ends
// the loop and leaves the count as it stands.
int RemoveStale(const fs::path& folder, const std::string* onlyFor) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto parsed = ParseTemporaryName(it->path().filename().string());
        if (!parsed || (onlyFor && parsed->second != *onlyFor) || !WriterIsGone(parsed->first)) continue;
        std::error_code removeError;
        if (it->is_regular_file(removeError) && fs::remove(it->path(), removeError)) {
            ++removed;
            Logger::LogWarning("removed " + it->path().string() + ", left by an interrupted write");
        }
    }
    return removed;
}

// Temporary file in the target's folder, flushed to the disk, then renamed over the target;
// the folder is flushed as well so that the rename survives a power cut. Temporary files that
// earlier, killed writes of the same file left behind are removed first.
bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    const fs::path target(path);
    // A bare file name has no parent path; "." keeps the temporary file beside the target, on the
    // same file system, as rename requires.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    if (ec) {
        Logger::LogWarning("cannot create the folder " + folder.string() + ": " + ec.message());
        return false;
    }
    const std::string name = target.filename().string();
    RemoveStale(folder, &name);
    std::string tempName = ".";
    // For the target "save" in process 812 with the counter at 0 this gives ".save.tmp812-0", the
    // form ParseTemporaryName takes apart; change both together.
    tempName.append(name).append(TEMP_MARK).append(std::to_string(::getpid()));
    tempName.append("-").append(std::to_string(s_tempCounter.fetch_add(1)));
    const std::string temp = (folder / tempName).string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Logger::LogWarning(ErrnoText("cannot create", temp));
        return false;
    }
    // The data must reach the disk before the rename, or a power cut could leave the target's name
    // on incomplete content.
    if (!WriteFully(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
        // Logged before close and unlink, which could overwrite errno.
        Logger::LogWarning(ErrnoText("cannot write", temp));
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Logger::LogWarning(ErrnoText("cannot replace", path));
        ::unlink(temp.c_str());
        return false;
    }
    // The target is already replaced here, so a folder that cannot be opened or flushed does not
    // turn the result into false.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace

int FileHelper::RemoveStaleTemporaryFiles(const std::string& folder) {
    return RemoveStale(fs::path(folder), nullptr);
}

// Hex keeps separators in a logical name from forming a path: "a/b" becomes "612f62". No separator
// is inserted, so AppDataPath's result serves as the prefix just as it is.
std::string FileHelper::DecryptFilePath(const std::string& fileName) {
    return Helper::PlatformHelper::AppDataPath() + ByteHelper::StringToHexString(fileName);
}

std::optional<std::string> FileHelper::ReadDecryptFile(const std::string& fileName,
                                                       const std::string& decodeKey) {
    const auto text = ReadAllText(DecryptFilePath(fileName));
    // ReadAllText's nullopt and an empty text both become "", so a nullopt result can only come
    // from DecryptStr.
    if (!text || text->empty()) {
        return std::string();
    }
    return CryptoHelper::DecryptStr(*text, decodeKey);
}

bool FileHelper::WriteDecryptFile(const std::string& fileName, const std::string& json,
                                  const std::string& encodeKey) {
    // Enciphering comes before any file access, so a failure here cannot touch the stored file.
    const auto cipher = CryptoHelper::EncryptStr(json, encodeKey);
    if (!cipher) {
        Logger::LogError("WriteDecryptFile: " + fileName +
                         " kept as it was; the text could not be enciphered");
        return false;
    }
    return WriteAllText(DecryptFilePath(fileName), *cipher);
}

void FileHelper::DeleteDecryptFile(const std::string& fileName) {
    DeleteFile(DecryptFilePath(fileName));
}

std::optional<std::string> FileHelper::ReadAllText(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Checked on the input stream, not on text: inserting an empty buffer sets the fail bit of
    // text, yet an empty file is a valid result.
    if (!in.good() && !in.eof()) {
        Logger::LogWarning(ErrnoText("cannot read", path));
        return std::nullopt;
    }
    return text.str();
}

bool FileHelper::WriteAllText(const std::string& path, std::string_view text) {
    // Passes a view of the same bytes without copying; they are written as they are, with no
    // line-end conversion.
    return ReplaceFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool FileHelper::WriteAllBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    return ReplaceFile(path, bytes);
}

void FileHelper::CreateFileDir(const std::string& filePath) {
    std::error_code ec;
    // Takes the path of a file and creates its parent. Making it absolute first gives a bare name
    // the current directory as parent.
    const fs::path folder = fs::absolute(filePath, ec).parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
    }
    if (ec) {
        Logger::LogWarning("cannot create the folder of " + filePath + ": " + ec.message());
    }
}

void FileHelper::DeleteFile(const std::string& filePath) {
    std::error_code ec;
    if (fs::is_regular_file(filePath, ec)) {
        fs::remove(filePath, ec);
    }
    if (ec) {
        Logger::LogWarning("cannot delete " + filePath + ": " + ec.message());
    }
}

void FileHelper::DeleteDir(const std::string& dirName) {
    std::error_code ec;
    if (fs::is_directory(dirName, ec)) {
        fs::remove_all(dirName, ec);
    }
    if (ec) {
        Logger::LogWarning("cannot delete " + dirName + ": " + ec.message());
    }
}

// Copies this level's files first, then calls itself for each subfolder. Files already in the
// target are kept whatever they contain, so a repeated run adds just the missing ones. Each level
// catches its own exceptions: a failure inside a subfolder is logged there and its siblings still
// follow, while a failure at this level ends the rest of this level.
void FileHelper::CopyDirectory(const std::string& sourceDirPath, const std::string& saveDirPath) {
    try {
        if (!fs::exists(saveDirPath)) {
            fs::create_directories(saveDirPath);
        }
        for (const auto& entry : fs::directory_iterator(sourceDirPath)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const std::string target = saveDirPath + "/" + entry.path().filename().string();
            if (!fs::exists(target)) {
                fs::copy_file(entry.path(), target);
            }
        }
        for (const auto& entry : fs::directory_iterator(sourceDirPath)) {
            if (entry.is_directory()) {
                CopyDirectory(entry.path().string(), saveDirPath + "/" + entry.path().filename().string());
            }
        }
    } catch (const std::exception& e) {
        Logger::LogError(e.what());
    }
}

std::string FileHelper::WriteCaptureScreenshot(const std::shared_ptr<Engine::Texture2D>& texture) {
    if (!texture) {
        return {};
    }
    const std::time_t now = std::time(nullptr);
    // localtime_r fills the caller's own buffer, unlike localtime, whose static result other
    // threads could overwrite.
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // The stamp has 15 characters for a four-digit year, which fits the buffer with its
    // terminator. Captures within the same second share one path.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string path = Engine::Application::persistentDataPath() + "/CaptureScreenshot_" + stamp + ".png";
    const auto png = texture->EncodeToPNG();
    // An empty encoding is refused before writing, so no empty picture file is created.
    if (png.empty() || !WriteAllBytes(path, png)) {
        return {};
    }
    return path;
}

}  // namespace Core
