/*
 * Answers stack trace, scope, variable and evaluation requests by reading a lua_State and building
 * the JSON bodies. Begin() and End() bracket the time in which references are valid. Scopes() and
 * Describe() hand out numbers that index m_refs, and Variables() turns such a number back into a
 * frame level or a value and lists its children, which may get numbers of their own. Values with
 * children are pinned in a registry table so that they outlive the request. Tables are read with
 * raw access, so looking at them calls no __index or __pairs metamethod.
 */
#include "script/debugger/LuaInspector.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include <lua.hpp>

namespace Script {

using nlohmann::json;

namespace {

// Bounds m_refs, and with it the pinned values, between Begin() and End(). Past the limit a value
// is still shown but gets reference 0, which the protocol defines as having no children.
constexpr std::size_t MAX_REFS = 100000;

// Restores the Lua stack top when a request is done with it.
class StackGuard {
public:
    // Recording the top here lets the early returns of Variables() and Evaluate() leave values
    // behind, since the destructor drops them. The extra slots are requested because the code
    // below pushes several values on a stack that belongs to the running script.
    explicit StackGuard(lua_State* L) : m_L(L), m_top(lua_gettop(L)) { lua_checkstack(L, 16); }
    ~StackGuard() { lua_settop(m_L, m_top); }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    lua_State* m_L;
    int m_top;
};

// snprintf limits the result to 63 characters, so a long __name from a metatable shortens the text
// instead of overrunning the buffer.
std::string PointerText(const char* kind, const void* pointer) {
    char text[64];
    std::snprintf(text, sizeof text, "%s: %p", kind, pointer);
    return text;
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Plain ASCII ranges keep the test independent of the locale, and a negative char is simply
// refused, where passing one to isalpha() would be undefined.
bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

}  // namespace

// Calling End() first releases the pin table of an earlier Begin(), so two calls in a row do not
// leak a registry slot. The new table is reachable from the registry, which keeps what it holds
// from being collected.
void LuaInspector::Begin(lua_State* L, PathMapper editorPath) {
    End();
    m_L = L;
    m_editorPath = std::move(editorPath);
    lua_newtable(L);
    m_pinTable = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Dropping the one registry reference to the pin table releases all pinned values together. The
// state given to Begin() must therefore still be open here. Clearing m_refs makes numbering start
// at 1 again, so a number from before must not be reused. A second call returns at once because
// m_L is null.
void LuaInspector::End() {
    if (m_L == nullptr) {
        return;
    }
    luaL_unref(m_L, LUA_REGISTRYINDEX, m_pinTable);
    m_L = nullptr;
    m_editorPath = nullptr;
    m_pinTable = 0;
    m_pinned = 0;
    m_refs.clear();
}

// For a stack of 5 frames the probes find levels 0, 1 and 3 and miss level 7, leaving low 4 and
// high 8. Bisecting then misses level 5 and finds level 4, so low ends at 5. With no frames the
// first probe fails and the result is 0.
int LuaInspector::Depth(lua_State* L) {
    // lua_getstack(L, n) walks n frames, so probe exponentially, then bisect: O(d log d).
    lua_Debug ar;
    int low = 0;  // a level known to exist, or 0
    int high = 1;
    while (lua_getstack(L, high - 1, &ar) != 0) {
        low = high;
        high *= 2;
    }
    // Levels below low exist; level high - 1 does not. Find the first missing level.
    while (low + 1 < high) {
        const int middle = low + (high - low) / 2;
        if (lua_getstack(L, middle - 1, &ar) != 0) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

json LuaInspector::StackTrace(const json& arguments) const {
    // Both arguments are optional. startFrame 20 with levels 10 lists levels 20 to 29; levels of 0
    // or less asks for everything, which is capped at MAX_FRAMES.
    const std::int64_t start = std::max<std::int64_t>(arguments.value("startFrame", std::int64_t{0}), 0);
    const std::int64_t levels = arguments.value("levels", std::int64_t{0});
    const std::int64_t end = start + (levels > 0 ? std::min<std::int64_t>(levels, MAX_FRAMES) : MAX_FRAMES);
    json frames = json::array();
    lua_Debug ar;
    // lua_getstack() takes an int, so a larger start is clamped; plain narrowing could turn it
    // into a different, existing level.
    int level = static_cast<int>(std::min<std::int64_t>(start, std::numeric_limits<int>::max()));
    for (; level < end && lua_getstack(m_L, level, &ar) != 0; ++level) {
        lua_getinfo(m_L, "Sln", &ar);
        // The id is the level plus one, which keeps 0 out of use; Frame() subtracts it again.
        // currentline is -1 where Lua has no line, as in C functions, and is sent as 0.
        json frame = {{"id", level + 1}, {"line", std::max(ar.currentline, 0)}, {"column", 1}};
        if (ar.name != nullptr) {
            frame["name"] = ar.name;
        } else if (std::string_view(ar.what) == "main") {
            frame["name"] = "main chunk";
        } else {
            frame["name"] = "?";
        }
        // Lua marks chunks loaded from a file with a leading '@'. Only these get a path, mapped to
        // the editor's form, for the editor to open; a chunk loaded from a string has just the
        // printable short_src.
        if (ar.source != nullptr && ar.source[0] == '@') {
            std::string path = ar.source + 1;
            if (m_editorPath) {
                path = m_editorPath(path);
            }
            frame["source"] = {{"name", FileName(path)}, {"path", path}};
        } else if (std::string_view(ar.what) == "C") {
            frame["name"] = "[C] " + frame["name"].get<std::string>();
            frame["presentationHint"] = "subtle";
        } else {
            frame["source"] = {{"name", ar.short_src}};
        }
        frames.push_back(std::move(frame));
    }
    json body = {{"stackFrames", std::move(frames)}};
    // The total is known only when the listing reached the bottom of the stack; otherwise
    // the editor asks for the next page.
    if (level < end) {
        body["totalFrames"] = level;
    }
    return body;
}

// On success ar refers to a live activation record, so callers must use it before the stack of m_L
// changes. An id of 0 or below is refused before it can become a negative level.
bool LuaInspector::Frame(int frameId, lua_Debug& ar, std::string& error) const {
    if (m_L == nullptr) {
        error = "not stopped";
        return false;
    }
    if (frameId < 1 || lua_getstack(m_L, frameId - 1, &ar) == 0) {
        error = "unknown frame id " + std::to_string(frameId);
        return false;
    }
    return true;
}

// References are positions in m_refs plus one: the first entry gets 1, and 0 remains free to mean
// "no children".
int LuaInspector::NewRef(Ref ref) {
    if (m_refs.size() >= MAX_REFS) {
        return 0;
    }
    m_refs.push_back(ref);
    return static_cast<int>(m_refs.size());
}

// The scopes store just the frame level, and their variables are read when the editor expands
// them. Each call appends three new references, also for a frame asked about before. Globals are
// marked expensive so that an editor need not fetch them unasked.
std::optional<json> LuaInspector::Scopes(int frameId, std::string& error) {
    lua_Debug ar;
    if (!Frame(frameId, ar, error)) {
        return std::nullopt;
    }
    const int level = frameId - 1;
    json scopes = json::array();
    scopes.push_back({{"name", "Locals"},
                      {"presentationHint", "locals"},
                      {"variablesReference", NewRef({RefKind::Locals, level, 0})},
                      {"expensive", false}});
    scopes.push_back({{"name", "Upvalues"},
                      {"variablesReference", NewRef({RefKind::Upvalues, level, 0})},
                      {"expensive", false}});
    scopes.push_back({{"name", "Globals"},
                      {"variablesReference", NewRef({RefKind::Globals, level, 0})},
                      {"expensive", true}});
    return json{{"scopes", std::move(scopes)}};
}

std::optional<json> LuaInspector::Variables(int reference, std::string& error) {
    if (m_L == nullptr) {
        error = "not stopped";
        return std::nullopt;
    }
    if (reference < 1 || reference > static_cast<int>(m_refs.size())) {
        error = "unknown variables reference " + std::to_string(reference);
        return std::nullopt;
    }
    // This must be a copy: Describe() below may append to m_refs, and a reference into the vector
    // would dangle after it reallocates.
    const Ref ref = m_refs[static_cast<std::size_t>(reference - 1)];
    StackGuard guard(m_L);
    json variables = json::array();
    lua_Debug ar;
    switch (ref.kind) {
        case RefKind::Locals:
            if (lua_getstack(m_L, ref.level, &ar) == 0) {
                break;
            }
            // Each lua_getlocal() that returns a name also pushes the value, so the pop at the end
            // is needed for skipped names too. A null name pushes nothing and ends the list.
            // Counting up from 1 leaves out varargs, which Lua numbers with negative indices.
            for (int n = 1;; ++n) {
                const char* name = lua_getlocal(m_L, &ar, n);
                if (name == nullptr) {
                    break;
                }
                // "(temporary)", "(for state)" and the like are the compiler's, not the author's.
                if (name[0] != '(') {
                    variables.push_back(Describe(name));
                }
                lua_pop(m_L, 1);
            }
            break;
        case RefKind::Upvalues:
            if (lua_getstack(m_L, ref.level, &ar) == 0) {
                break;
            }
            // This pushes the frame's function. Each upvalue lands above it and is popped again,
            // so index -1 is the function at the start of each round.
            lua_getinfo(m_L, "f", &ar);
            for (int n = 1;; ++n) {
                const char* name = lua_getupvalue(m_L, -1, n);
                if (name == nullptr) {
                    break;
                }
                // Upvalues of C functions have an empty name and are listed by position: "?1",
                // "?2".
                variables.push_back(Describe(name[0] != '\0' ? name : "?" + std::to_string(n)));
                lua_pop(m_L, 1);
            }
            break;
        case RefKind::Globals:
            lua_rawgeti(m_L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
            // TableChildren() pushes values while it works, so it needs an absolute index; a
            // relative one would soon point at something else.
            variables = TableChildren(lua_gettop(m_L));
            break;
        case RefKind::Value:
            lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_pinTable);
            lua_rawgeti(m_L, -1, ref.slot);
            variables = TableChildren(lua_gettop(m_L));
            break;
    }
    return json{{"variables", std::move(variables)}};
}

// Expects the value on top of the stack and leaves it there for the caller to pop. A table can be
// expanded even when empty, a full userdata only if it has a metatable, as that is its one child.
json LuaInspector::Describe(const std::string& name) {
    json variable = {{"name", name},
                     {"value", ValueText(-1)},
                     {"type", luaL_typename(m_L, -1)},
                     {"variablesReference", 0}};
    const int type = lua_type(m_L, -1);
    bool hasChildren = type == LUA_TTABLE;
    if (type == LUA_TUSERDATA && lua_getmetatable(m_L, -1) != 0) {
        lua_pop(m_L, 1);
        hasChildren = true;
    }
    if (hasChildren) {
        variable["variablesReference"] = ChildrenRef();
    }
    return variable;
}

// Pins the value on top of the stack. The limit is tested before pinning, so no value is pinned
// without a reference to reach it. Slots and references count separately: after one Scopes() call
// has used references 1 to 3, the first table gets slot 1 and reference 4. The same table seen
// twice is pinned twice, so a cyclic structure just yields new references as it is expanded.
int LuaInspector::ChildrenRef() {
    if (m_refs.size() >= MAX_REFS) {
        return 0;
    }
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_pinTable);
    lua_pushvalue(m_L, -2);
    lua_rawseti(m_L, -2, ++m_pinned);
    lua_pop(m_L, 1);
    return NewRef({RefKind::Value, 0, m_pinned});
}

std::string LuaInspector::ValueText(int index) const {
    // The pushes below would shift a negative index, so it is made absolute first.
    index = lua_absindex(m_L, index);
    switch (lua_type(m_L, index)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(m_L, index) != 0 ? "true" : "false";
        case LUA_TNUMBER: {
            lua_pushvalue(m_L, index);  // converting a copy keeps the original a number
            std::string text = lua_tostring(m_L, -1);
            lua_pop(m_L, 1);
            return text;
        }
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* data = lua_tolstring(m_L, index, &length);
            // The length comes from Lua, so a zero byte inside the string does not end the text.
            // MAX_STRING counts bytes, and longer strings end in "..." inside the quotes.
            if (length > MAX_STRING) {
                return "\"" + std::string(data, MAX_STRING) + "...\"";
            }
            return "\"" + std::string(data, length) + "\"";
        }
        case LUA_TFUNCTION: {
            std::string text = PointerText("function", lua_topointer(m_L, index));
            lua_Debug ar;
            // With '>' lua_getinfo() pops the function it describes, so it is given a copy and no
            // lua_pop() follows. A function from a file reads like "function: 0x... (ai.lua:12)",
            // with the chunk's own path, not the editor's.
            lua_pushvalue(m_L, index);
            if (lua_getinfo(m_L, ">S", &ar) != 0 && ar.source != nullptr && ar.source[0] == '@') {
                text += " (" + std::string(ar.source + 1) + ":" + std::to_string(ar.linedefined) + ")";
            }
            return text;
        }
        case LUA_TTABLE:
        case LUA_TUSERDATA: {
            std::string kind = luaL_typename(m_L, index);
            const int top = lua_gettop(m_L);
            // A class name from the metatable (raw read: no metamethod runs).
            if (luaL_getmetafield(m_L, index, "__name") == LUA_TSTRING) {
                kind = lua_tostring(m_L, -1);
            }
            // luaL_getmetafield() pushes nothing when the field is missing, so a fixed pop could
            // remove the caller's value. Resetting the top fits both cases, also a __name that is
            // not a string.
            lua_settop(m_L, top);
            return PointerText(kind.c_str(), lua_topointer(m_L, index));
        }
        default:
            return PointerText(luaL_typename(m_L, index), lua_topointer(m_L, index));
    }
}

// String keys are shown bare and others in brackets, so the key 3 reads "[3]" and the string "3"
// reads "3". The type is tested first because lua_tolstring() would turn a number key into a
// string in place, which confuses the lua_next() loop of the caller.
std::string LuaInspector::KeyText(int index) const {
    if (lua_type(m_L, index) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* data = lua_tolstring(m_L, index, &length);  // already a string: not converted
        return std::string(data, std::min(length, MAX_STRING));
    }
    return "[" + ValueText(index) + "]";
}

// Needs an absolute index. The limit applies while scanning, in lua_next() order, so for a larger
// table the sort arranges the entries that were kept, not the smallest keys of the whole table. A
// value that is not a table skips the scan and shows at most its metatable.
json LuaInspector::TableChildren(int index) {
    struct Entry {
        int order;  // 0: integer keys, 1: strings, 2: the rest
        lua_Integer number;
        std::string name;
        json variable;
    };
    std::vector<Entry> entries;
    int hidden = 0;
    if (lua_type(m_L, index) == LUA_TTABLE) {
        lua_pushnil(m_L);
        while (lua_next(m_L, index) != 0) {
            if (static_cast<int>(entries.size()) >= MAX_CHILDREN) {
                ++hidden;
                lua_pop(m_L, 1);
                continue;
            }
            Entry entry{2, 0, KeyText(-2), {}};
            // Lua stores a float key such as 2.0 as the integer 2, so it counts here as well; 1.5
            // stays in the last group.
            if (lua_isinteger(m_L, -2) != 0) {
                entry.order = 0;
                entry.number = lua_tointeger(m_L, -2);
            } else if (lua_type(m_L, -2) == LUA_TSTRING) {
                entry.order = 1;
            }
            entry.variable = Describe(entry.name);
            entries.push_back(std::move(entry));
            // Pops the value but keeps the key, which the next lua_next() needs to continue.
            lua_pop(m_L, 1);
        }
    }
    // Integer keys compare as numbers, since by text "[10]" would come before "[2]". The keys 10,
    // "hp", true and 2 are listed as [2], [10], hp, [true].
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.order != b.order) {
            return a.order < b.order;
        }
        if (a.order == 0) {
            return a.number < b.number;
        }
        return a.name < b.name;
    });
    json variables = json::array();
    for (Entry& entry : entries) {
        variables.push_back(std::move(entry.variable));
    }
    if (hidden > 0) {
        variables.push_back({{"name", "(more)"},
                             {"value", std::to_string(hidden) + " more entries not shown"},
                             {"variablesReference", 0}});
    }
    if (lua_getmetatable(m_L, index) != 0) {
        variables.push_back(Describe("(metatable)"));
        lua_pop(m_L, 1);
    }
    return variables;
}

// Leaves exactly one new value on the stack when it returns true and none when it returns false.
// The order of locals, upvalues, globals follows Lua's own scoping; without a frame the search
// goes straight to the globals. A name found nowhere is not an error: it yields nil.
bool LuaInspector::PushName(const std::string& name, std::optional<int> frameId, std::string& error) {
    if (frameId) {
        lua_Debug ar;
        if (!Frame(*frameId, ar, error)) {
            return false;
        }
        // The innermost active local of that name: later slots shadow earlier ones.
        int found = 0;
        for (int n = 1;; ++n) {
            const char* local = lua_getlocal(m_L, &ar, n);
            if (local == nullptr) {
                break;
            }
            if (name == local) {
                found = n;
            }
            lua_pop(m_L, 1);
        }
        if (found != 0) {
            lua_getlocal(m_L, &ar, found);
            return true;
        }
        lua_getinfo(m_L, "f", &ar);
        for (int n = 1;; ++n) {
            const char* upvalue = lua_getupvalue(m_L, -1, n);
            if (upvalue == nullptr) {
                break;
            }
            if (name == upvalue) {
                // Takes the function out from under the upvalue, leaving the value alone on the
                // stack.
                lua_remove(m_L, -2);
                return true;
            }
            lua_pop(m_L, 1);
        }
        lua_pop(m_L, 1);
    }
    // The raw read bypasses a metatable on the globals table, so a name supplied through its
    // __index shows as nil.
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(m_L, name.data(), name.size());
    lua_rawget(m_L, -2);
    lua_remove(m_L, -2);
    return true;
}

// Walks the path with one current value on the stack. For "player.items[2]" it pushes player,
// replaces it with items, then with element 2. A missing last field gives nil as the result, but a
// further part after it fails, because nil is not a table. Calls, operators, negative indices and
// quoted keys are refused.
std::optional<json> LuaInspector::Evaluate(const std::string& expression, std::optional<int> frameId,
                                           std::string& error) {
    if (m_L == nullptr) {
        error = "not stopped";
        return std::nullopt;
    }
    const auto notSupported = [&] {
        error = "only a name followed by .field or [integer] parts can be evaluated";
        return std::nullopt;
    };
    std::string_view text = expression;
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    // Takes a name off the front of text, or leaves text alone and returns nullopt. Spaces are
    // trimmed at the ends of the expression only, so "a . b" is refused.
    const auto readName = [&]() -> std::optional<std::string> {
        if (text.empty() || !IsNameStart(text.front())) {
            return std::nullopt;
        }
        std::size_t length = 1;
        while (length < text.size() && IsNameChar(text[length])) {
            ++length;
        }
        std::string name(text.substr(0, length));
        text.remove_prefix(length);
        return name;
    };
    StackGuard guard(m_L);
    const std::optional<std::string> first = readName();
    if (!first) {
        return notSupported();
    }
    if (!PushName(*first, frameId, error)) {
        return std::nullopt;
    }
    while (!text.empty()) {
        const char separator = text.front();
        text.remove_prefix(1);
        if (separator == '.') {
            const std::optional<std::string> field = readName();
            if (!field) {
                return notSupported();
            }
            // lua_rawget() requires a table, so the type is checked before the key is pushed,
            // while the parent is still at -1.
            if (lua_type(m_L, -1) != LUA_TTABLE) {
                error = "'" + *field + "' is read from a " + luaL_typename(m_L, -1) + ", not a table";
                return std::nullopt;
            }
            lua_pushlstring(m_L, field->data(), field->size());
            lua_rawget(m_L, -2);
        } else if (separator == '[') {
            const std::size_t close = text.find(']');
            if (close == std::string_view::npos || close == 0) {
                return notSupported();
            }
            const std::string digits(text.substr(0, close));
            text.remove_prefix(close + 1);
            // At most 18 digits stay below the 64-bit limit of about 9.2e18, and empty brackets
            // were refused above, so std::stoll() cannot throw.
            if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18) {
                return notSupported();
            }
            if (lua_type(m_L, -1) != LUA_TTABLE) {
                error = "an index is read from a " + std::string(luaL_typename(m_L, -1)) + ", not a table";
                return std::nullopt;
            }
            lua_rawgeti(m_L, -1, std::stoll(digits));
        } else {
            return notSupported();
        }
        // Drops the parent below the value just read, so the next part again finds its table at
        // -1.
        lua_remove(m_L, -2);
    }
    // Describe() pins a table result, so its variablesReference can be expanded through
    // Variables() after the guard has cleared the stack.
    json variable = Describe(expression);
    return json{{"result", variable["value"]},
                {"type", variable["type"]},
                {"variablesReference", variable["variablesReference"]}};
}

}  // namespace Script
