#pragma once
// BreakpointTable: the line breakpoints the attached editor asked for, by source file.
//
// Editors name files by absolute path ("/home/dev/game/scripts/Hotfix/Global.lua", or with
// backslashes and a drive letter on Windows), while chunks carry the file path recorded in the
// symbols ("@scripts/Hotfix/Global.lua"). Both are normalised (backslashes to '/', "." and
// ".." folded, leading "./" and "../" dropped) and match when one ends with the other at a
// path component boundary. Paths compare case-sensitively.
// Set() replaces the breakpoints of one file, as the protocol's setBreakpoints does, and
// reports which lines were accepted (a line below 1 is not).
// Threads: not synchronised; DebuggerState guards the one the network thread writes and hands
// the main thread copies.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Script {

class BreakpointTable {
public:
    static std::string NormalisePath(std::string_view path);
    // Both arguments already normalised.
    static bool PathsMatch(std::string_view chunkPath, std::string_view breakpointPath);

    std::vector<bool> Set(std::string_view sourcePath, const std::vector<int>& lines);
    void Clear();
    bool Empty() const { return m_files.empty(); }
    // Quick filter for the line hook: does any file have a breakpoint on this line?
    bool HasLine(int line) const { return m_lines.count(line) != 0; }
    // chunkPath normalised.
    bool Matches(std::string_view chunkPath, int line) const;
    // The editor's own path for a chunk, when a breakpoint file matches it (else empty): stack
    // frames then name files the way the editor opens them.
    std::string EditorPath(std::string_view chunkPath) const;

private:
    void RebuildLines();

    std::map<std::string, std::set<int>, std::less<>> m_files;  // normalised path -> lines
    std::unordered_set<int> m_lines;                            // union of all lines
};

}  // namespace Script
