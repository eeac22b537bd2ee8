// Local files: enciphered text files under their hex names, atomic replacement (also when the
// writer is killed), the folder operations, screenshots and the enciphered binary objects.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ContentTestSupport.h"
#include "content/BinaryWriter.h"
#include "content/CryptoHelper.h"
#include "content/FileHelper.h"
#include "content/SerializableObject.h"
#include "engine/Texture2D.h"
#include "support/EngineTest.h"

namespace {
namespace fs = std::filesystem;
using Core::FileHelper;

// Checks how local files are kept: enciphered text under hex names, replacement of whole files,
// removal of what killed writers leave, and objects stored in an enciphered binary form. Many
// tests look at the raw bytes on disk as well as at what FileHelper returns, so an error shared by
// writing and reading still shows. Enciphered saves and screenshots land in the persistent folder
// inside the test's data folder, while the other calls take full paths. Two tests fork real
// processes, because a stale temporary file is recognised by the process number in its name and a
// kill has to strike a real writer.
const std::string kKey = "0123456789ABCDEF";

// Reads the bytes directly, without FileHelper. A file that cannot be opened gives an empty
// string, the same as an empty file, so tests that care about the difference also check that the
// file exists.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileHelperTest : public QovTest::EngineTest {
protected:
    // The logger has to run before the test body, since several tests look for messages in the
    // log.
    void SetUp() override {
        EngineTest::SetUp();
        ContentTest::StartLogger();
    }
    fs::path Data() const { return DataDir() / "persistent"; }
};

TEST_F(FileHelperTest, EncipheredFilesLiveUnderTheHexName) {
    // A file that was never written reads as an empty string; nullopt is kept for content that
    // cannot be deciphered.
    EXPECT_EQ(FileHelper::ReadDecryptFile("never written", kKey), std::string());
    ASSERT_TRUE(FileHelper::WriteDecryptFile("ab", "{\"gold\":5}", kKey));
    // The name is spelled as the hex codes of its characters: 'a' is 61 and 'b' is 62.
    EXPECT_TRUE(fs::exists(Data() / "6162"));
    EXPECT_EQ(Read(Data() / "6162"), *Core::CryptoHelper::EncryptStr("{\"gold\":5}", kKey));
    EXPECT_EQ(FileHelper::ReadDecryptFile("ab", kKey), "{\"gold\":5}");
    // The code of a newline is 0x0A and the file is called "a", not "0a": small codes get no
    // leading zero. Padding them would change the names under which such saves are found.
    ASSERT_TRUE(FileHelper::WriteDecryptFile("\n", "x", kKey));
    EXPECT_TRUE(fs::exists(Data() / "a"));

    // A wrong key logs and gives none; an empty file reads as "".
    EXPECT_EQ(FileHelper::ReadDecryptFile("ab", "FEDCBA9876543210"), std::nullopt);
    EXPECT_TRUE(Log().Contains("DecryptStr: bad padding or wrong key"));
    std::ofstream(Data() / "656d707479");  // "empty"
    EXPECT_EQ(FileHelper::ReadDecryptFile("empty", kKey), std::string());

    FileHelper::DeleteDecryptFile("ab");
    EXPECT_FALSE(fs::exists(Data() / "6162"));
}

TEST_F(FileHelperTest, AFailedEncipheringKeepsTheSavedFile) {
    ASSERT_TRUE(FileHelper::WriteDecryptFile("save", "{\"level\":9}", kKey));
    const std::string before = Read(Data() / "73617665");
    // This key has 14 characters, which is no AES key length, so enciphering fails. It has to fail
    // before the file is touched, or the last good save would be lost.
    EXPECT_FALSE(FileHelper::WriteDecryptFile("save", "{\"level\":10}", "bad key length"));
    EXPECT_EQ(Read(Data() / "73617665"), before);
    EXPECT_EQ(FileHelper::ReadDecryptFile("save", kKey), "{\"level\":9}");
    EXPECT_TRUE(Log().Contains("WriteDecryptFile: save kept as it was"));
}

TEST_F(FileHelperTest, WritesReplaceWholeFilesAndLeaveNoTemporaries) {
    const fs::path path = DataDir() / "deep" / "folder" / "file.txt";
    // Neither "deep" nor "folder" exists yet, so the write has to create the parent folders too.
    ASSERT_TRUE(FileHelper::WriteAllText(path.string(), "first"));
    ASSERT_TRUE(FileHelper::WriteAllText(path.string(), "second, longer"));
    EXPECT_EQ(FileHelper::ReadAllText(path.string()), "second, longer");
    // One entry in the folder means that only file.txt is there and both writes cleaned up after
    // themselves.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
    // A missing file gives nullopt here, unlike ReadDecryptFile, which gives an empty string.
    EXPECT_EQ(FileHelper::ReadAllText((DataDir() / "missing").string()), std::nullopt);
    // A folder where the file should be: a warning and nothing written.
    fs::create_directories(DataDir() / "taken");
    EXPECT_FALSE(FileHelper::WriteAllText((DataDir() / "taken").string(), "x"));
    EXPECT_GE(Log().CountType(Engine::LogType::Warning), 1);
}

// A writer killed in the middle of replacing a large save leaves the previous save whole.
TEST_F(FileHelperTest, ASaveInterruptedByAKilledProcessLeavesTheOldFileWhole) {
    const fs::path path = DataDir() / "saves" / "slot";
    // The old save is 1 MiB of 'o' and the new one 16 MiB of 'n', so size and letter tell them
    // apart, and the large write leaves time to catch the temporary file.
    const std::string old(1 << 20, 'o');
    ASSERT_TRUE(FileHelper::WriteAllText(path.string(), old));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot go on to run the rest of the tests; only
        // the kill ends it.
        if (child == 0) {
            const std::string next(16 << 20, 'n');
            for (;;)
                FileHelper::WriteAllText(path.string(), next);
        }
        // Kill it while a temporary file is being written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool sawTemporary = false;
        while (!sawTemporary && std::chrono::steady_clock::now() < deadline) {
            for (const auto& e : fs::directory_iterator(path.parent_path()))
                if (e.path().filename().string().rfind(".slot.tmp", 0) == 0) sawTemporary = true;
        }
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it can no longer rename anything while the file is
        // being checked, and leaves no zombie behind.
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(sawTemporary);
        // A complete new save is allowed because the child writes over and over and may have
        // finished a round before the kill.
        const std::string now = Read(path);
        // Either the old save or a complete new one, never a part.
        EXPECT_TRUE(now == old || now == std::string(16 << 20, 'n')) << "size " << now.size();
        // Leftover temporaries must go before the next attempt, or its polling loop would find one
        // at once and kill the child before it had written anything.
        for (const auto& e : fs::directory_iterator(path.parent_path()))
            if (e.path().filename() != "slot") fs::remove(e.path());
        ASSERT_TRUE(FileHelper::WriteAllText(path.string(), old));
    }
}

// The number of a process that has ended.
pid_t EndedProcess() {
    // The child leaves through _exit, so it runs no exit handlers and does not flush output
    // buffers copied from the parent. The wait reaps it; until then its number would still belong
    // to a zombie.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Temporary files that killed writes left are removed by the next write of the same file, and
// by a sweep of the folder (App start-up); those of live writers and other names stay.
TEST_F(FileHelperTest, StaleTemporaryFilesOfKilledWritesAreRemoved) {
    const fs::path folder = DataDir() / "sweep";
    fs::create_directories(folder);
    const std::string dead = std::to_string(EndedProcess());
    const std::vector<std::string> stale = {".slot.tmp" + dead + "-0", ".slot.tmp" + dead + "-17"};
    const std::string otherStale = ".other.tmp" + dead + "-3";
    // Only a dot, the file name, ".tmp", a process number, a dash and one count make a temporary
    // name. The last four miss that form: no number, no count, no leading dot, and one part too
    // many.
    const std::vector<std::string> kept = {
        ".slot.tmp1-0",                                     // pid 1 runs: a writer may be busy
        ".slot.tmp" + std::to_string(::getpid()) + "-999",  // this process: another thread's
        ".slot.tmpnotes",
        ".slot.tmp" + dead,
        "slot.tmp" + dead + "-1",
        ".slot.tmp" + dead + "-1-2"};
    for (const auto& name : stale)
        std::ofstream(folder / name) << std::string(1000, 'x');
    for (const auto& name : kept)
        std::ofstream(folder / name) << "keep";
    std::ofstream(folder / otherStale) << "x";

    ASSERT_TRUE(FileHelper::WriteAllText((folder / "slot").string(), "saved"));
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::exists(folder / otherStale)) << "a write cleans up after its own file only";
    EXPECT_TRUE(Log().Contains("left by an interrupted write"));

    // The write above already removed the two stale files of "slot", so the sweep of the folder
    // finds just the one of "other".
    EXPECT_EQ(FileHelper::RemoveStaleTemporaryFiles(folder.string()), 1);
    EXPECT_FALSE(fs::exists(folder / otherStale));
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(Read(folder / "slot"), "saved");
}

TEST_F(FileHelperTest, CopyDirectoryCopiesWhatIsMissingWithSlashes) {
    const fs::path source = DataDir() / "src";
    const fs::path target = DataDir() / "dst";
    for (const char* f : {"a.txt", "sub/b.txt", "sub/deeper/c.txt"}) {
        fs::create_directories((source / f).parent_path());
        std::ofstream(source / f) << "source " << f;
    }
    fs::create_directories(target);
    // This file is in the target before the copy, and its text must survive: existing files are
    // not overwritten.
    std::ofstream(target / "a.txt") << "kept";
    FileHelper::CopyDirectory(source.string(), target.string());
    EXPECT_EQ(Read(target / "a.txt"), "kept");
    EXPECT_EQ(Read(target / "sub/b.txt"), "source sub/b.txt");
    EXPECT_EQ(Read(target / "sub/deeper/c.txt"), "source sub/deeper/c.txt");
    // On POSIX systems a backslash is an ordinary character in a name, so a path joined with one
    // would create a single oddly named file instead of a folder.
    for (const auto& e : fs::recursive_directory_iterator(DataDir()))
        EXPECT_EQ(e.path().string().find('\\'), std::string::npos) << e.path();

    // A missing source is logged as an error; nothing throws.
    FileHelper::CopyDirectory((DataDir() / "absent").string(), (DataDir() / "out").string());
    EXPECT_TRUE(Log().Contains("absent"));

    FileHelper::DeleteDir(target.string());
    EXPECT_FALSE(fs::exists(target));
    // Takes the path of a file and creates the folders above it.
    FileHelper::CreateFileDir((DataDir() / "made/here/file.bin").string());
    EXPECT_TRUE(fs::is_directory(DataDir() / "made/here"));
    FileHelper::DeleteFile((source / "a.txt").string());
    EXPECT_FALSE(fs::exists(source / "a.txt"));
}

TEST_F(FileHelperTest, ScreenshotsArePngFilesNamedByLocalTime) {
    auto texture = std::make_shared<Engine::Texture2D>(4, 2);
    texture->SetPixel(1, 1, {255, 0, 0, 255});
    const std::string path = FileHelper::WriteCaptureScreenshot(texture);
    const std::string name = fs::path(path).filename().string();
    ASSERT_EQ(name.size(), std::string("CaptureScreenshot_yyyyMMdd-HHmmss.png").size()) << name;
    EXPECT_EQ(name.rfind("CaptureScreenshot_", 0), 0u);
    // The prefix has 18 characters and the date 8, so the dash before the time stands at index 26.
    EXPECT_EQ(name[26], '-');
    EXPECT_EQ(fs::path(path).parent_path(), Data());
    const std::string bytes = Read(path);
    ASSERT_GE(bytes.size(), 8u);
    // The eight-byte signature that starts each PNG file.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto decoded =
        Engine::Texture2D::Decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 4);
    // The red pixel is in the second of two rows, so an image stored upside down would fail here.
    EXPECT_EQ(decoded->GetPixel(1, 1).r, 255);
    EXPECT_EQ(FileHelper::WriteCaptureScreenshot(nullptr), "");
}

// Sample object with one field of each kind. Its overrides share their names with the base class's
// path overloads and would hide them; the using declarations bring those back, so a test can call
// Serializable(path).
class Progress final : public Core::SerializableObject {
public:
    using SerializableObject::Deserializable;
    using SerializableObject::Serializable;
    std::int32_t level = 0;
    float speed = 0;
    bool tutorial = false;
    std::string name;

protected:
    void Serializable(Core::BinaryWriter& writer) override {
        writer.Write(level);
        writer.Write(speed);
        writer.Write(tutorial);
        writer.Write(name);
    }
    // The data carries no names or type tags, so fields must be read in exactly the order and with
    // the types used for writing.
    void Deserializable(Core::BinaryReader& reader) override {
        level = reader.Read<std::int32_t>();
        speed = reader.Read<float>();
        tutorial = reader.Read<bool>();
        name = reader.ReadString();
    }
};

TEST_F(FileHelperTest, BinaryLayoutIsLittleEndianWithSevenBitLengths) {
    Core::BinaryWriter w;
    // Lowest byte first gives 04 03 02 01. The length 200 is 128 + 72: the low seven bits with the
    // continuation bit make 0xC8, and the remaining 1 follows as 0x01.
    w.Write(std::int32_t{0x01020304});
    w.Write(std::string(200, 'x'));
    w.Write("卡");
    const auto& b = w.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 6),
              (std::vector<std::uint8_t>{4, 3, 2, 1, 0xC8, 0x01}));
    // The length counts UTF-8 bytes, not characters: this one character takes three.
    EXPECT_EQ(std::vector<std::uint8_t>(b.end() - 4, b.end()),
              (std::vector<std::uint8_t>{3, 0xE5, 0x8D, 0xA1}));
    Core::BinaryReader r(b);
    EXPECT_EQ(r.Read<std::int32_t>(), 0x01020304);
    EXPECT_EQ(r.ReadString(), std::string(200, 'x'));
    EXPECT_EQ(r.ReadString(), "卡");
    // Everything has been read, so even one more byte must throw.
    EXPECT_THROW(r.Read<std::int8_t>(), std::runtime_error);
    // Five bytes in a row with the continuation bit set are already more than a 32-bit length
    // needs, so reading such a length has to end in an exception.
    const std::vector<std::uint8_t> endless{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    Core::BinaryReader bad(endless);
    EXPECT_THROW(bad.ReadString(), std::runtime_error);
}

TEST_F(FileHelperTest, SerializableObjectsRoundTripEnciphered) {
    // The characters themselves are the key, not the bytes their hex digits would spell, so 16 of
    // them make an AES-128 key.
    EXPECT_EQ(Core::SerializableObject::KEY.size(), 16u);
    EXPECT_EQ(Core::SerializableObject::KEY.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    Progress saved;
    saved.level = 42;
    saved.speed = 1.5f;
    saved.tutorial = true;
    saved.name = "勇者";
    const std::string path = (DataDir() / "objects" / "progress.bin").string();
    saved.Serializable(path);
    const std::string bytes = Read(path);
    auto plain = Core::CryptoHelper::AesDecrypt(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, Core::SerializableObject::KEY);
    ASSERT_TRUE(plain);
    // Level 4, speed 4, tutorial 1, the length of the name 1, and two characters of three bytes
    // each.
    EXPECT_EQ(plain->size(), 4u + 4u + 1u + 1u + 6u);

    Progress loaded;
    loaded.Deserializable(path);
    EXPECT_EQ(loaded.level, 42);
    EXPECT_EQ(loaded.speed, 1.5f);
    EXPECT_TRUE(loaded.tutorial);
    EXPECT_EQ(loaded.name, "勇者");

    Progress untouched;
    untouched.Deserializable((DataDir() / "none.bin").string());  // missing: nothing happens
    EXPECT_EQ(untouched.level, 0);
    // These 17 bytes are not a whole number of 16-byte blocks. Unlike a missing file, a damaged
    // one throws.
    std::ofstream(DataDir() / "broken.bin") << "not a cipher text";
    EXPECT_THROW(untouched.Deserializable((DataDir() / "broken.bin").string()), std::runtime_error);
}

}  // namespace
