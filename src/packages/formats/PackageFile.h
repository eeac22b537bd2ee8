#pragma once
// Package files ("bundles"): one file holding the bytes of several locations.
//
//   offset 0  8 bytes  magic "QOVPKG\r\n"
//             u32      format version (1)
//             u32      entry count
//   then per entry:  u16 location length, location bytes (UTF-8), u8 asset type,
//                    u64 data offset from the start of the file, u64 data size
//   then the data of every entry.
// Integers are little-endian. The reader checks every field against the file's size.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "packages/Result.h"
#include "packages/loading/AssetType.h"

namespace Packages {

struct PackageFileEntry {
    std::string location;
    AssetType type = AssetType::Text;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Writes a package file in memory: entries in the order added (deterministic).
class PackageFileWriter {
public:
    void Add(std::string location, AssetType type, std::string bytes);
    std::string Finish() const;

private:
    struct Item {
        std::string location;
        AssetType type;
        std::string bytes;
    };
    std::vector<Item> m_items;
};

// Reads entries of a package file on disk. Opening reads the index only; Read fetches the
// bytes of one entry. Safe to use from several threads once opened (pread).
class PackageFileReader {
public:
    static constexpr uint32_t kFormatVersion = 1;
    static Result<std::shared_ptr<PackageFileReader>> Open(const std::string& path);
    // Parses an index from a memory image of the whole file (fuzzing and tests).
    static Result<std::vector<PackageFileEntry>> ParseIndex(std::string_view head, uint64_t fileSize);
    ~PackageFileReader();

    const PackageFileEntry* Find(std::string_view location) const;
    Result<std::string> Read(const PackageFileEntry& entry) const;
    const std::vector<PackageFileEntry>& Entries() const { return m_entries; }

private:
    PackageFileReader() = default;
    int m_fd = -1;
    std::vector<PackageFileEntry> m_entries;
    std::unordered_map<std::string_view, size_t> m_index;
};

}  // namespace Packages
