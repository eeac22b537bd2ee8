#pragma once
// SerializableObject: base of objects that save themselves as an enciphered binary file.
// A derived class writes its state in Serializable(BinaryWriter&) and reads it back in
// Deserializable(BinaryReader&); the file holds AES-ECB (PKCS#7) cipher text of those bytes
// under KEY, with no header.
//
//   class Progress : public Core::SerializableObject {
//   public:
//       using SerializableObject::Serializable;     // the hooks below would hide the file forms
//       using SerializableObject::Deserializable;
//   protected:
//       void Serializable(Core::BinaryWriter& w) override;  void Deserializable(Core::BinaryReader& r)
//       override;
//   };
//   progress.Serializable(path);      // replaces the file atomically; throws on failure
//   progress.Deserializable(path);    // nothing when the file does not exist
//
// KEY comes from the build (CMake cache value QOV_SERIALIZABLE_KEY, 16 upper-case hex digits);
// files stay readable only while it is unchanged. Errors (cipher, short data, file system)
// are thrown to the caller as std::runtime_error. Main thread.
#include <cstdint>
#include <istream>
#include <span>
#include <string>

#include "content/BinaryWriter.h"

namespace Core {

class SerializableObject {
public:
    static const std::string KEY;

    virtual ~SerializableObject() = default;

    void Serializable(const std::string& filePath);
    void Deserializable(const std::string& filePath);
    void Deserializable(std::span<const std::uint8_t> bytes);
    // Reads from a deciphered stream (the bytes the writer hook wrote).
    void Deserializable(std::istream& stream);

protected:
    virtual void Serializable(BinaryWriter& writer) = 0;
    virtual void Deserializable(BinaryReader& reader) = 0;
};

}  // namespace Core
