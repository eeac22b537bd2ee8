/*
 * Packs the bytes of several locations into one file image and reads them back entry by entry. The
 * writer collects items and lays out header, index and data in one pass when finished. The reader
 * loads and checks the index on opening, enlarging its read until the index parses, and then
 * fetches an entry's bytes by position on request. The index parser works on memory alone and
 * knows the file only by its size, so opening a file and parsing an image apply the same checks.
 */
#include "packages/formats/PackageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "packages/formats/Location.h"

namespace Packages {
namespace {
constexpr char kMagic[8] = {'Q', 'O', 'V', 'P', 'K', 'G', '\r', '\n'};
// ParseIndex reserves room for the announced count before reading entries, so this also bounds
// that allocation.
constexpr uint32_t kMaxEntries = 1'000'000;

// Writes the low bytes of value, least significant first: 258 in 2 bytes gives 02 01.
void PutLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// pos must never pass data.size(), or the subtraction in Get would wrap. A failed Get leaves pos
// and out unchanged.
struct Cursor {
    std::string_view data;
    size_t pos = 0;
    bool Get(uint64_t& out, int bytes) {
        if (data.size() - pos < static_cast<size_t>(bytes)) return false;
        out = 0;
        for (int i = 0; i < bytes; ++i)
            out |= uint64_t(static_cast<unsigned char>(data[pos + i])) << (8 * i);
        pos += bytes;
        return true;
    }
};

// pread may deliver less than asked, so the loop runs until size is used up. An interrupted call
// is repeated; end of file counts as failure.
bool PreadAll(int fd, char* out, size_t size, uint64_t offset) {
    while (size > 0) {
        ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}
}  // namespace

void PackageFileWriter::Add(std::string location, AssetType type, std::string bytes) {
    m_items.push_back({std::move(location), type, std::move(bytes)});
}

std::string PackageFileWriter::Finish() const {
    // Offsets are absolute, so the index length must be known before the first entry is written.
    // For "a/b" with 5 bytes and "c" with 7 it is 16 + 22 + 20 = 58: the data starts at 58 and 63,
    // and the file has 70 bytes.
    uint64_t headerSize = sizeof kMagic + 8;
    for (const Item& i : m_items)
        headerSize += 2 + i.location.size() + 1 + 16;
    std::string out(kMagic, sizeof kMagic);
    PutLe(out, PackageFileReader::kFormatVersion, 4);
    PutLe(out, m_items.size(), 4);
    uint64_t offset = headerSize;
    for (const Item& i : m_items) {
        PutLe(out, i.location.size(), 2);
        out += i.location;
        PutLe(out, static_cast<uint8_t>(i.type), 1);
        PutLe(out, offset, 8);
        PutLe(out, i.bytes.size(), 8);
        offset += i.bytes.size();
    }
    // Must follow the same order as the index loop, or the offsets would point at other entries'
    // data.
    for (const Item& i : m_items)
        out += i.bytes;
    return out;
}

Result<std::vector<PackageFileEntry>> PackageFileReader::ParseIndex(std::string_view head,
                                                                    uint64_t fileSize) {
    using R = Result<std::vector<PackageFileEntry>>;
    // The length test also covers the two Gets below, whose results are not checked.
    if (head.size() < sizeof kMagic + 8 || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0) {
        return R::Fail("not a package file (bad magic)");
    }
    Cursor c{head, sizeof kMagic};
    uint64_t version = 0, count = 0;
    c.Get(version, 4);
    c.Get(count, 4);
    if (version != kFormatVersion)
        return R::Fail("package file format version " + std::to_string(version) + " is not supported");
    if (count > kMaxEntries) return R::Fail("package file has too many entries");
    std::vector<PackageFileEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t len = 0, type = 0;
        PackageFileEntry e;
        // Open reads on when an error contains the word "truncated", so the messages for a short
        // index must keep it.
        if (!c.Get(len, 2) || head.size() - c.pos < len) return R::Fail("package file index is truncated");
        e.location.assign(head.substr(c.pos, static_cast<size_t>(len)));
        c.pos += static_cast<size_t>(len);
        if (!c.Get(type, 1) || !c.Get(e.offset, 8) || !c.Get(e.size, 8))
            return R::Fail("package file index is truncated");
        if (std::string why = Location::Validate(e.location); !why.empty())
            return R::Fail("package file entry: " + why);
        if (!AssetTypeFromName(AssetTypeName(static_cast<AssetType>(type)))) {
            return R::Fail("package file entry " + e.location + " has an unknown type");
        }
        e.type = static_cast<AssetType>(type);
        // Subtracting avoids the wrap that offset + size could cause. The last test refuses data
        // that starts before the end of the index records read so far.
        if (e.offset > fileSize || e.size > fileSize - e.offset || e.offset < c.pos) {
            return R::Fail("package file entry " + e.location + " lies outside the file");
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

Result<std::shared_ptr<PackageFileReader>> PackageFileReader::Open(const std::string& path) {
    using R = Result<std::shared_ptr<PackageFileReader>>;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return R::Fail("cannot open package file " + path + ": " + std::strerror(errno));
    std::shared_ptr<PackageFileReader> reader(new PackageFileReader());
    // Handed over before the first check, so the destructor closes the descriptor on every early
    // return below.
    reader->m_fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return R::Fail("cannot stat package file " + path);
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Read the fixed head, then exactly the index it announces (each entry is at most 2+65535+17 bytes).
    std::string head(16, '\0');
    if (fileSize < 16 || !PreadAll(fd, head.data(), 16, 0))
        return R::Fail("package file " + path + " is truncated");
    uint64_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= uint64_t(static_cast<unsigned char>(head[12 + i])) << (8 * i);
    if (count > kMaxEntries) return R::Fail("package file " + path + " has too many entries");
    // Grow the read until the whole index parses or the file ends.
    uint64_t want = std::min<uint64_t>(fileSize, 16 + count * 96);
    // The first read allows 96 bytes per entry, 976 for 10 entries. Longer indexes double it,
    // starting again from offset 0, until it reaches fileSize.
    for (;;) {
        head.resize(static_cast<size_t>(want));
        if (!PreadAll(fd, head.data(), head.size(), 0)) return R::Fail("cannot read package file " + path);
        auto parsed = ParseIndex(head, fileSize);
        if (parsed) {
            reader->m_entries = std::move(parsed.Value());
            break;
        }
        if (want == fileSize || parsed.Error().find("truncated") == std::string::npos) {
            return R::Fail(path + ": " + parsed.Error());
        }
        want = std::min<uint64_t>(fileSize, want * 2);
    }
    // The keys are views into the locations in m_entries, so that vector must not change
    // afterwards. For a repeated location emplace keeps the first entry.
    for (size_t i = 0; i < reader->m_entries.size(); ++i)
        reader->m_index.emplace(reader->m_entries[i].location, i);
    return reader;
}

PackageFileReader::~PackageFileReader() {
    if (m_fd >= 0) ::close(m_fd);
}

const PackageFileEntry* PackageFileReader::Find(std::string_view location) const {
    auto it = m_index.find(location);
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

Result<std::string> PackageFileReader::Read(const PackageFileEntry& entry) const {
    std::string bytes(static_cast<size_t>(entry.size), '\0');
    if (!PreadAll(m_fd, bytes.data(), bytes.size(), entry.offset)) {
        return Result<std::string>::Fail("cannot read " + entry.location + " from its package file");
    }
    return bytes;
}

}  // namespace Packages
