/*
 * Turns the bytes of a script bundle into a list of modules and back. Read takes the fields in
 * file order through a Reader, whose cursor moves only after a bounds check, and checks a module
 * before adding it, so a caller gets either the complete assembly or an exception. Write emits the
 * same layout and leaves validation to Read.
 */
#include "script/ScriptAssembly.h"

#include <cstring>
#include <set>

#include "script/ScriptError.h"

namespace Script {

namespace {
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    void Need(std::size_t n, const char* what) const {
        // The cursor never passes the end, so this subtraction cannot wrap, while adding n to the
        // cursor could overflow. With 10 bytes and the cursor at 8, asking for 4 compares 2 < 4
        // and throws.
        if (m_bytes.size() - m_pos < n) {
            throw AssemblyError(std::string("truncated ") + what);
        }
    }
    std::uint32_t U32(const char* what) {
        Need(4, what);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // The lowest byte comes first whatever the host's byte order: 01 02 00 00 gives 1 + 2
            // * 256 = 513. Widening before the shift keeps a high byte out of the sign bit of an
            // int.
            v |= static_cast<std::uint32_t>(m_bytes[m_pos + i]) << (8 * i);
        }
        m_pos += 4;
        return v;
    }
    std::uint16_t U16(const char* what) {
        Need(2, what);
        auto v = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    std::string Text(std::size_t n, const char* what) {
        Need(n, what);
        std::string s(reinterpret_cast<const char*>(m_bytes.data()) + m_pos, n);
        m_pos += n;
        return s;
    }
    bool AtEnd() const { return m_pos == m_bytes.size(); }

private:
    // Only a reference is kept, so the vector must outlive the reader.
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_pos = 0;
};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
}  // namespace

bool ScriptAssembly::IsValidModuleName(const std::string& name) {
    if (name.empty() || name.size() > 255) {
        return false;
    }
    // True at the start and just after a dot, so a segment can neither be empty nor begin with a
    // digit: "a..b" fails at the second dot, "a.1" at the digit, and "a." at the final return.
    bool segmentStart = true;
    for (char c : name) {
        if (c == '.') {
            if (segmentStart) {
                return false;
            }
            segmentStart = true;
            continue;
        }
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!alpha && !(digit && !segmentStart)) {
            return false;
        }
        segmentStart = false;
    }
    return !segmentStart;
}

bool ScriptAssembly::IsBytecode(const std::string& source) {
    // Only the first byte is compared, so any source that begins with ESC counts as bytecode; an
    // empty source does not.
    return !source.empty() && source[0] == '\x1b';
}

ScriptAssembly ScriptAssembly::Read(const std::vector<std::uint8_t>& bytes) {
    Reader in(bytes);
    if (in.Text(8, "header") != std::string(MAGIC, 8)) {
        throw AssemblyError("not a script assembly (bad magic)");
    }
    const auto version = in.U32("header");
    if (version != FORMAT_VERSION) {
        throw AssemblyError("unsupported assembly format version " + std::to_string(version));
    }
    const auto count = in.U32("header");
    if (count > MAX_MODULES) {
        throw AssemblyError("too many modules: " + std::to_string(count));
    }
    ScriptAssembly assembly;
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        ScriptModule module;
        // The length is an argument of Text, so it has been read, and the cursor stands on the
        // name, before Text starts.
        module.name = in.Text(in.U16("module name"), "module name");
        if (!IsValidModuleName(module.name)) {
            throw AssemblyError("bad module name '" + module.name + "'");
        }
        if (!names.insert(module.name).second) {
            throw AssemblyError("module '" + module.name + "' repeated");
        }
        const auto size = in.U32("module source");
        if (size > MAX_SOURCE) {
            throw AssemblyError("module '" + module.name + "' too large");
        }
        module.source = in.Text(size, "module source");
        if (IsBytecode(module.source)) {
            throw AssemblyError("module '" + module.name +
                                "' is precompiled bytecode; only source is loaded");
        }
        assembly.modules.push_back(std::move(module));
    }
    if (!in.AtEnd()) {
        throw AssemblyError("trailing bytes after the last module");
    }
    return assembly;
}

std::vector<std::uint8_t> ScriptAssembly::Write() const {
    std::vector<std::uint8_t> out(MAGIC, MAGIC + 8);
    PutU32(out, FORMAT_VERSION);
    PutU32(out, static_cast<std::uint32_t>(modules.size()));
    for (const auto& m : modules) {
        // Low byte first, as Reader::U16 expects: a 13-byte name is preceded by 0D 00.
        out.push_back(static_cast<std::uint8_t>(m.name.size() & 0xff));
        out.push_back(static_cast<std::uint8_t>(m.name.size() >> 8));
        out.insert(out.end(), m.name.begin(), m.name.end());
        PutU32(out, static_cast<std::uint32_t>(m.source.size()));
        out.insert(out.end(), m.source.begin(), m.source.end());
    }
    return out;
}

const ScriptModule* ScriptAssembly::Find(const std::string& name) const {
    for (const auto& m : modules) {
        if (m.name == name) {
            // The pointer refers into modules, so it dangles once that vector reallocates or is
            // destroyed.
            return &m;
        }
    }
    return nullptr;
}

}  // namespace Script
