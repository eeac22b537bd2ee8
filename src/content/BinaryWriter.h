#pragma once
// BinaryWriter / BinaryReader: the byte layout of SerializableObject's files. Little-endian
// primitives (bool as one byte, IEEE floats), strings as their UTF-8 bytes behind a length in
// the 7-bit variable-length encoding (low seven bits first, high bit set while more follow).
// The reader throws std::runtime_error on data that ends early or a malformed length; the
// stored format never changes without a new file name. Not thread-safe; one per stream.
#include <bit>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Core {

class BinaryWriter {
public:
    template <class T>
    requires std::is_arithmetic_v<T>
    void Write(T value) {
        if constexpr (std::is_same_v<T, bool>) {
            m_bytes.push_back(value ? 1 : 0);
        } else {
            std::uint8_t raw[sizeof(T)];
            __builtin_memcpy(raw, &value, sizeof(T));
            static_assert(std::endian::native == std::endian::little, "little-endian hosts only");
            m_bytes.insert(m_bytes.end(), raw, raw + sizeof(T));
        }
    }
    void Write(std::string_view text);
    void Write(const char* text) { Write(std::string_view(text)); }
    void Write7BitEncodedInt(std::int32_t value);
    void WriteBytes(std::span<const std::uint8_t> bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    template <class T>
    requires std::is_arithmetic_v<T> T Read() {
        Need(sizeof(T));
        T value{};
        if constexpr (std::is_same_v<T, bool>) {
            value = m_bytes[m_position] != 0;
        } else {
            __builtin_memcpy(&value, m_bytes.data() + m_position, sizeof(T));
        }
        m_position += sizeof(T);
        return value;
    }
    std::string ReadString();
    std::int32_t Read7BitEncodedInt();
    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_bytes.size() - m_position; }

private:
    void Need(std::size_t count) const {
        if (Remaining() < count) {
            throw std::runtime_error("BinaryReader: the data ends early");
        }
    }
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace Core
