/*
 * Saves an object to an enciphered file and loads it back. Saving runs the BinaryWriter overload
 * into memory, enciphers the bytes and writes them out; loading deciphers them and runs the
 * BinaryReader overload, which must read the fields as the writer laid them out. Failures to
 * encipher, decipher, read or write throw std::runtime_error.
 */
#include "content/SerializableObject.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "content/CryptoHelper.h"
#include "content/FileHelper.h"

#ifndef QOV_SERIALIZABLE_KEY
#error "QOV_SERIALIZABLE_KEY must come from the build (CMake cache value of the same name)"
#endif

namespace Core {

const std::string SerializableObject::KEY = QOV_SERIALIZABLE_KEY;

void SerializableObject::Serializable(const std::string& filePath) {
    BinaryWriter writer;
    Serializable(writer);
    const auto cipher = CryptoHelper::AesEncrypt(writer.Bytes(), KEY);
    if (!cipher) {
        throw std::runtime_error("SerializableObject: cannot encipher " + filePath);
    }
    if (!FileHelper::WriteAllBytes(filePath, *cipher)) {
        throw std::runtime_error("SerializableObject: cannot write " + filePath);
    }
}

void SerializableObject::Deserializable(const std::string& filePath) {
    std::error_code ec;
    // No regular file at the path, or a path that cannot be queried, is not an error: the object
    // keeps the values it had.
    if (!std::filesystem::is_regular_file(filePath, ec)) {
        return;
    }
    std::ifstream in(filePath, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("SerializableObject: cannot read " + filePath);
    }
    Deserializable(std::span<const std::uint8_t>(bytes));
}

void SerializableObject::Deserializable(std::span<const std::uint8_t> bytes) {
    const auto plain = CryptoHelper::AesDecrypt(bytes, KEY);
    if (!plain) {
        throw std::runtime_error("SerializableObject: cannot decipher the data");
    }
    BinaryReader reader(*plain);
    Deserializable(reader);
}

// Unlike the file and span overloads, this one takes plain bytes, from the stream's current
// position to its end, so it does not suit a file saved by Serializable above.
void SerializableObject::Deserializable(std::istream& stream) {
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                          std::istreambuf_iterator<char>());
    BinaryReader reader(bytes);
    Deserializable(reader);
}

}  // namespace Core
