// Fuzzes the readers of content and local files: config table text (every kept row is found
// by its key), Base64 (whatever decodes encodes back to the same bytes), the binary reader and
// AES deciphering (any bytes give a value or a clean failure). The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "content/BinaryWriter.h"
#include "content/ConfigManager.h"
#include "content/CryptoHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {
            Core::ConfigManager::Table table;
            try {
                Core::ConfigManager::ParseTable(table, nullptr, input, "Fuzz");
            } catch (const std::runtime_error&) {
                return 0;  // a record without "="
            }
            for (auto& [key, info] : table.rows) {
                if (key.find('\n') != std::string_view::npos || key.find('=') != std::string_view::npos)
                    std::abort();
                if (table.Find(key) != &info) std::abort();
            }
            break;
        }
        case 1: {
            // Unused low bits of the last character may be set (decoders accept that), so the
            // check is on the bytes: they encode to text of the same length that decodes back.
            const auto decoded = Core::CryptoHelper::FromBase64(input);
            if (decoded) {
                const std::string again = Core::CryptoHelper::ToBase64(*decoded);
                if (again.size() != input.size() || Core::CryptoHelper::FromBase64(again) != decoded)
                    std::abort();
            }
            break;
        }
        case 2: {
            Core::BinaryReader reader(bytes);
            try {
                while (reader.Remaining() > 0) {
                    const std::string text = reader.ReadString();
                    if (text.size() > size) std::abort();
                    (void)reader.Read<std::int32_t>();
                }
            } catch (const std::runtime_error&) {
            }
            break;
        }
        default: {
            const auto plain = Core::CryptoHelper::AesDecrypt(bytes, "0123456789ABCDEF");
            if (plain && plain->size() > bytes.size()) std::abort();
            break;
        }
    }
    return 0;
}
