#include "script/ScriptSymbols.h"

#include <nlohmann/json.hpp>

#include "engine/JsonParse.h"
#include "script/ScriptError.h"

namespace Script {

// Accepts relative paths of 1 to 1024 bytes with forward slashes, no empty, "." or ".." segment,
// and no control characters or backslashes.
bool ScriptSymbols::IsValidPath(const std::string& path) {
    if (path.empty() || path.size() > 1024 || path.front() == '/') {
        return false;
    }
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught: in "a/" the second pass starts at
    // 2, the size, and finds an empty segment.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const auto segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    // Unsigned, so bytes of 128 and above, as in UTF-8 names, are not taken for negative values
    // below 32.
    for (unsigned char c : path) {
        if (c < 32 || c == '\\' || c == 127) {
            return false;
        }
    }
    return true;
}

ModuleSymbols ScriptSymbols::Describe(const std::string& name, const std::string& path,
                                      const std::string& source) {
    // The first line starts at offset 0, even in an empty source.
    ModuleSymbols symbols{name, path, {0}};
    for (std::size_t i = 0; i < source.size(); ++i) {
        // A newline that ends the source starts no further line: "a\nb\n" gives {0, 2}, not {0, 2,
        // 4}.
        if (source[i] == '\n' && i + 1 < source.size()) {
            symbols.lineOffsets.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }
    return symbols;
}

ScriptSymbols ScriptSymbols::Read(const std::vector<std::uint8_t>& bytes, const ScriptAssembly& assembly) {
    nlohmann::json doc;
    try {
        doc = Engine::ParseSortedJson(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const Engine::JsonParseError& e) {
        throw AssemblyError(std::string("symbols are not a JSON object (") + e.what() + ")");
    }
    if (!doc.is_object()) {
        throw AssemblyError("symbols are not a JSON object");
    }
    if (doc.value("format", "") != "qov-script-symbols") {
        throw AssemblyError("not a script symbols file");
    }
    if (!doc.contains("formatVersion") || !doc["formatVersion"].is_number_integer() ||
        doc["formatVersion"].get<int>() != FORMAT_VERSION) {
        throw AssemblyError("unsupported symbols format version");
    }
    if (!doc.contains("modules") || !doc["modules"].is_array()) {
        throw AssemblyError("symbols without modules");
    }
    const auto& list = doc["modules"];
    if (list.size() != assembly.modules.size()) {
        throw AssemblyError("symbols do not match the assembly's modules");
    }
    ScriptSymbols symbols;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& m = list[i];
        if (!m.is_object() || !m.contains("name") || !m["name"].is_string() || !m.contains("path") ||
            !m["path"].is_string() || !m.contains("lines") || !m["lines"].is_array()) {
            throw AssemblyError("bad symbols entry " + std::to_string(i));
        }
        ModuleSymbols entry;
        entry.name = m["name"].get<std::string>();
        entry.path = m["path"].get<std::string>();
        if (entry.name != assembly.modules[i].name) {
            throw AssemblyError("symbols entry " + std::to_string(i) + " names '" + entry.name + "'");
        }
        if (!IsValidPath(entry.path)) {
            throw AssemblyError("bad source path '" + entry.path + "'");
        }
        for (const auto& line : m["lines"]) {
            if (!line.is_number_unsigned()) {
                throw AssemblyError("bad line table of '" + entry.name + "'");
            }
            entry.lineOffsets.push_back(line.get<std::uint32_t>());
        }
        const auto expected = Describe(entry.name, entry.path, assembly.modules[i].source);
        if (entry.lineOffsets != expected.lineOffsets) {
            throw AssemblyError("line table of '" + entry.name + "' does not match its source");
        }
        symbols.modules.push_back(std::move(entry));
    }
    return symbols;
}

std::vector<std::uint8_t> ScriptSymbols::Write() const {
    // The ordered variant writes members in the order they are set here, where the plain one would
    // sort them.
    nlohmann::ordered_json doc;
    doc["format"] = "qov-script-symbols";
    doc["formatVersion"] = FORMAT_VERSION;
    doc["modules"] = nlohmann::ordered_json::array();
    for (const auto& m : modules) {
        // The library turns a list of pairs that start with strings into an object.
        doc["modules"].push_back({{"name", m.name}, {"path", m.path}, {"lines", m.lineOffsets}});
    }
    const auto text = doc.dump();
    return {text.begin(), text.end()};
}

// A linear search for the first match, or null. The pointer goes into modules and is invalidated
// when that vector reallocates or the symbols are destroyed.
const ModuleSymbols* ScriptSymbols::Find(const std::string& name) const {
    for (const auto& m : modules) {
        if (m.name == name) {
            return &m;
        }
    }
    return nullptr;
}

}  // namespace Script
