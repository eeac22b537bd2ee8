#pragma once
// FileHelper: file operations on the device for the game and the framework, including small
// enciphered text files in the application's data folder (the game keeps local state there).
//
//   Core::FileHelper::WriteDecryptFile("settings", json, key);      // data folder + "73657474696e6773"
//   std::optional<std::string> back = Core::FileHelper::ReadDecryptFile("settings", key);
//
// Enciphered files are named by the lower-case hex form of the logical name's UTF-8 bytes
// (ByteHelper::StringToHexString) and hold the Base64 text of CryptoHelper's AES cipher.
// Every write goes to a temporary file in the target's folder, is flushed to the disk and
// then renamed over the target, so a crash leaves either the old file or the new one whole.
// Failures are logged (warnings for file-system errors, errors from the cipher) and give
// nullopt / false; nothing throws. Main thread (any thread for the plain file operations).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Engine {
class Texture2D;
}

namespace Core {

class FileHelper {
public:
    // The deciphered payload; "" when the file is missing or empty; nullopt when deciphering fails.
    static std::optional<std::string> ReadDecryptFile(const std::string& fileName,
                                                      const std::string& decodeKey);
    // Enciphers json and replaces the file. When enciphering fails the error is logged and the
    // existing file is kept. True when the file was written.
    static bool WriteDecryptFile(const std::string& fileName, const std::string& json,
                                 const std::string& encodeKey);
    static void DeleteDecryptFile(const std::string& fileName);
    // Data folder + hex form of the name.
    static std::string DecryptFilePath(const std::string& fileName);

    // The file's text, nullopt when it does not exist or cannot be read (logged as a warning).
    static std::optional<std::string> ReadAllText(const std::string& path);
    // Creates the folder and replaces the file atomically; errors logged as warnings.
    static bool WriteAllText(const std::string& path, std::string_view text);
    static bool WriteAllBytes(const std::string& path, std::span<const std::uint8_t> bytes);

    static void CreateFileDir(const std::string& filePath);
    static void DeleteFile(const std::string& filePath);
    static void DeleteDir(const std::string& dirName);
    // Copies the files of the tree that the target does not have yet ("/" between parts).
    static void CopyDirectory(const std::string& sourceDirPath, const std::string& saveDirPath);
    // Removes the temporary files that killed writes left in folder (".<name>.tmp<pid>-<n>",
    // of processes that no longer run; each removal logged as a warning); the count removed.
    // Each write also removes those of its own file. App start-up runs it on the data folder.
    static int RemoveStaleTemporaryFiles(const std::string& folder);
    // Writes the texture as PNG to the data folder + "CaptureScreenshot_yyyyMMdd-HHmmss.png"
    // (local time) and returns the path; "" when the texture is null or the write fails.
    static std::string WriteCaptureScreenshot(const std::shared_ptr<Engine::Texture2D>& texture);
};

}  // namespace Core
