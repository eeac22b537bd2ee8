/*
 * Checks that text, byte arrays, streams and files with the same content give the same lower-case
 * MD5 digest.
 */
#include "util/MD5Helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

using Helper::MD5Helper;

TEST(MD5HelperTest, DigestsOfTextsBytesAndStreams) {
    EXPECT_EQ(MD5Helper::string2md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Helper::string2md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // An array of characters rather than a literal, which would add a terminating zero to the
    // hashed bytes.
    const std::uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(MD5Helper::md5(bytes), "900150983cd24fb0d6963f7d28e17f72");
    std::istringstream stream(std::string(200000, 'x'));
    EXPECT_EQ(MD5Helper::md5(stream), MD5Helper::string2md5(std::string(200000, 'x')));
}

TEST(MD5HelperTest, FileMd5OfExistingAndMissingFiles) {
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("md5test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "data.bin";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is hashed.
    std::ofstream(file, std::ios::binary) << "abc";
    EXPECT_EQ(MD5Helper::FileMd5(file.string()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5Helper::FileMd5((dir / "missing.bin").string()), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
