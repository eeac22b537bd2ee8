/*
 * Shows the size of the Lua heap and offers a full collection. HeapBytes does the measuring for
 * both the heap row and the button, which calls it before and after collecting. The button's
 * outcome is stored in a member and the page marked dirty, so the next draw shows it.
 */
#include "devtoolpages/ScriptMemoryPage.h"

#include <cstdio>

#include <lua.hpp>

#include "app/ScriptRuntimeManager.h"
#include "script/ScriptDomain.h"

namespace QOV::DevTool::Framework {
namespace {
std::string Kilobytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    return text;
}
}  // namespace

std::size_t ScriptMemoryPage::HeapBytes() {
    if (!Script::ScriptDomain::IsOpen()) return 0;
    lua_State* L = Script::ScriptDomain::L();
    // Lua reports the heap as whole kilobytes plus the remaining bytes: 100 and 512 make 102912
    // bytes, printed as 100.5 KB.
    return static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 +
           static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}

void ScriptMemoryPage::Draw() {
    CardBegin("Script domain");
    const bool open = Script::ScriptDomain::IsOpen();
    Text(std::string("assembly ") + (Core::ScriptRuntimeManager::IsLoaded() ? "loaded" : "not loaded") +
         (open ? "" : ", domain not open"))
        .xid("script-state");
    Text("Lua heap: " + Kilobytes(HeapBytes())).xid("script-heap");
    if (open) {
        Button("Collect garbage", UIButtonTheme::primary, [this] {
            // Checked again because the domain may have closed between drawing the button and the
            // click.
            if (!Script::ScriptDomain::IsOpen()) return;
            const std::size_t before = HeapBytes();
            lua_gc(Script::ScriptDomain::L(), LUA_GCCOLLECT, 0);
            const std::size_t after = HeapBytes();
            m_lastCollect = "collected: " + Kilobytes(before) + " -> " + Kilobytes(after);
            IsDirty = true;
        }).xid("script-collect");
    }
    if (!m_lastCollect.empty()) Text(m_lastCollect, "small").xid("script-last-collect");
    CardEnd();
}

}  // namespace QOV::DevTool::Framework
