/*
 * Encodes and decodes variable-length integers and the strings they prefix. The two classes mirror
 * each other: the reader must ask for values in the order the writer appended them.
 */
#include "content/BinaryWriter.h"

namespace Core {

void BinaryWriter::Write7BitEncodedInt(std::int32_t value) {
    // Unsigned, so the shift brings in zeros and the loop ends; a negative value takes five bytes.
    // 300 (0x12C) becomes 0xAC, 0x02.
    auto v = static_cast<std::uint32_t>(value);
    while (v >= 0x80) {
        m_bytes.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    m_bytes.push_back(static_cast<std::uint8_t>(v));
}

void BinaryWriter::Write(std::string_view text) {
    if (text.size() > 0x7FFFFFFF) {
        throw std::length_error("BinaryWriter: string too long");
    }
    Write7BitEncodedInt(static_cast<std::int32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

std::int32_t BinaryReader::Read7BitEncodedInt() {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        const auto b = Read<std::uint8_t>();
        // The fifth byte can supply only bits 28 to 31, so a larger value or a continuation bit is
        // refused.
        if (shift == 28 && b > 0x0F) {
            throw std::runtime_error("BinaryReader: bad 7-bit encoded length");
        }
        result |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return static_cast<std::int32_t>(result);
        }
    }
    throw std::runtime_error("BinaryReader: bad 7-bit encoded length");
}

std::string BinaryReader::ReadString() {
    const std::int32_t length = Read7BitEncodedInt();
    if (length < 0) {
        throw std::runtime_error("BinaryReader: negative string length");
    }
    // Checked before the string is built, so a corrupt length neither allocates nor reads past the
    // data.
    Need(static_cast<std::size_t>(length));
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_position),
                     static_cast<std::size_t>(length));
    m_position += static_cast<std::size_t>(length);
    return text;
}

}  // namespace Core
