/*
 * Stores breakpoint lines per normalised path and answers whether a chunk position hits one. Set
 * and Clear keep a flat set of line numbers in step with the per-file map, so a line can be
 * rejected before any path is compared. Matches and EditorPath compare stored keys by their tails.
 */
#include "script/debugger/BreakpointTable.h"

#include <algorithm>
#include <filesystem>

namespace Script {

std::string BreakpointTable::NormalisePath(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string normal = std::filesystem::path(text).lexically_normal().generic_string();
    // A relative path is matched by its tail, so what it climbs out of does not matter.
    for (;;) {
        // "../../scripts/a.lua" loses one prefix per pass and ends as "scripts/a.lua".
        if (normal.starts_with("./")) {
            normal.erase(0, 2);
        } else if (normal.starts_with("../")) {
            normal.erase(0, 3);
        } else {
            break;
        }
    }
    if (normal == "." || normal == "..") {
        normal.clear();
    }
    while (normal.size() > 1 && normal.ends_with('/')) {
        normal.pop_back();
    }
    return normal;
}

bool BreakpointTable::PathsMatch(std::string_view chunkPath, std::string_view breakpointPath) {
    if (chunkPath.empty() || breakpointPath.empty()) {
        return false;
    }
    const std::string_view longer = chunkPath.size() >= breakpointPath.size() ? chunkPath : breakpointPath;
    const std::string_view shorter = chunkPath.size() >= breakpointPath.size() ? breakpointPath : chunkPath;
    if (!longer.ends_with(shorter)) {
        return false;
    }
    if (longer.size() == shorter.size()) {
        return true;
    }
    // Given "scripts/a.lua", "/game/scripts/a.lua" matches because '/' precedes the tail, while
    // "/game/myscripts/a.lua" does not. Equal lengths returned above, so the index cannot
    // underflow.
    return shorter.front() == '/' || longer[longer.size() - shorter.size() - 1] == '/';
}

std::vector<bool> BreakpointTable::Set(std::string_view sourcePath, const std::vector<int>& lines) {
    const std::string path = NormalisePath(sourcePath);
    std::vector<bool> verified;
    std::set<int> accepted;
    for (int line : lines) {
        verified.push_back(line >= 1 && !path.empty());
        if (verified.back()) {
            accepted.insert(line);
        }
    }
    // An empty or wholly rejected list drops the file, so m_files holds no empty sets and Empty()
    // stays accurate.
    if (accepted.empty()) {
        m_files.erase(path);
    } else {
        m_files[path] = std::move(accepted);
    }
    RebuildLines();
    return verified;
}

void BreakpointTable::Clear() {
    m_files.clear();
    m_lines.clear();
}

bool BreakpointTable::Matches(std::string_view chunkPath, int line) const {
    return std::any_of(m_files.begin(), m_files.end(), [&](const auto& file) {
        return file.second.count(line) != 0 && PathsMatch(chunkPath, file.first);
    });
}

std::string BreakpointTable::EditorPath(std::string_view chunkPath) const {
    for (const auto& file : m_files) {
        // A key shorter than the chunk path would lose leading directories, so it is passed over.
        if (file.first.size() >= chunkPath.size() && PathsMatch(chunkPath, file.first)) {
            return file.first;
        }
    }
    return {};
}

void BreakpointTable::RebuildLines() {
    m_lines.clear();
    for (const auto& file : m_files) {
        m_lines.insert(file.second.begin(), file.second.end());
    }
}

}  // namespace Script
