#pragma once
// LuaInspector: reads a stopped Lua thread for the debugger (stack trace, scopes, variables,
// evaluation of a name or field path).
//
// The main thread calls Begin() when it stops in the line hook, answers requests while
// stopped, and calls End() before Lua runs again. Frame ids are stack level + 1; variable
// references are valid from Begin() to End() only. Tables reached through variables are
// pinned in a registry table for that time, so a collection cannot free them while the
// editor still holds their reference.
// Nothing here runs Lua code: values are read raw (no __index, __tostring or __pairs), and
// evaluation accepts only `name`, `name.field` and `name[integer]` chains.
// Errors: a bad frame id, reference or expression returns std::nullopt with an error text.
// Threads: main thread only, inside the hook.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct lua_State;
struct lua_Debug;

namespace Script {

class LuaInspector {
public:
    static constexpr int MAX_CHILDREN = 1000;        // table entries listed per variables request
    static constexpr std::size_t MAX_STRING = 1024;  // bytes of a string value shown
    static constexpr int MAX_FRAMES = 200;           // stack frames per stackTrace request

    // Maps the file path of a chunk ("@path") to the path shown to the editor.
    using PathMapper = std::function<std::string(const std::string& chunkPath)>;

    // L: the thread stopped in the hook. editorPath: empty to show chunk paths as they are.
    void Begin(lua_State* L, PathMapper editorPath);
    void End();
    bool Active() const { return m_L != nullptr; }

    nlohmann::json StackTrace(const nlohmann::json& arguments) const;
    std::optional<nlohmann::json> Scopes(int frameId, std::string& error);
    std::optional<nlohmann::json> Variables(int reference, std::string& error);
    std::optional<nlohmann::json> Evaluate(const std::string& expression, std::optional<int> frameId,
                                           std::string& error);

    // Number of stack levels of L (the depth stepping compares).
    static int Depth(lua_State* L);

private:
    enum class RefKind { Locals, Upvalues, Globals, Value };
    struct Ref {
        RefKind kind;
        int level;  // Locals / Upvalues
        int slot;   // Value: index in the pin table
    };

    bool Frame(int frameId, lua_Debug& ar, std::string& error) const;
    int NewRef(Ref ref);
    // Describes the value at the top of the stack (left there) as a DAP variable.
    nlohmann::json Describe(const std::string& name);
    std::string ValueText(int index) const;
    std::string KeyText(int index) const;
    // Pins the value on top of the stack and returns a reference to its children (0: none).
    int ChildrenRef();
    nlohmann::json TableChildren(int slot);
    bool PushName(const std::string& name, std::optional<int> frameId, std::string& error);

    lua_State* m_L = nullptr;
    PathMapper m_editorPath;
    int m_pinTable = 0;  // registry reference of the pin table while active
    int m_pinned = 0;
    std::vector<Ref> m_refs;  // reference n is m_refs[n - 1]
};

}  // namespace Script
