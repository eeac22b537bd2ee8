/*
 * Draws the registered pages' sidebar with the selected page beside it, both into one frame.
 * Registering runs a page's factory, attaches the page and stores it in a map that owns it, with
 * an ordered list feeding the sidebar. A sidebar click selects by id, and later draws run that
 * page.
 */
#include "devtool/imgui/DevToolUISample.h"

namespace QOV::DevTool {

void DevToolUISample::OnGUI() {
    FlexBegin();
    FlexItemBegin();
    SidebarBegin("devt_main", "QOVDevTool", [this](const std::string& key) {
        SelectPage(key);
    }).xid("lumo.devt");
    for (auto& [id, name] : m_navItems)
        SidebarItem(id, name);
    SidebarEnd();
    FlexItemEnd();
    FlexItemBegin(std::nullopt, 1);
    BeginGroup("3px");
    if (m_page) {
        // Attached again on each draw, so the page follows this object even if it was itself
        // attached to another context after registration.
        m_page->Attatch(*this);
        m_page->OnGUI();
        m_page->IsDirty = false;
    }
    EndGroup();
    FlexItemEnd();
    FlexEnd();
}

bool DevToolUISample::IsUIDirty() {
    return m_page && m_page->IsDirty;
}

void DevToolUISample::RegisterPages(const std::vector<DevTooUI>& types) {
    for (auto& t : types)
        RegisterPage(t);
}

void DevToolUISample::RegisterPage(const DevTooUI& type) {
    if (!type.make) return;
    std::unique_ptr<UIContext> made = type.make();
    auto* page = dynamic_cast<DevToolUIPage*>(made.get());
    if (!page) return;
    (void)made.release();  // owned below through its page type
    std::unique_ptr<DevToolUIPage> owned(page);
    owned->pageId = type.pageId;
    owned->pageName = type.pageName;
    owned->IsDirty = true;
    if (m_pages.count(type.pageId)) return;
    // Attached from the start, so that what a page raises in Init already reaches the queues.
    owned->Attatch(*this);
    m_navItems.emplace_back(type.pageId, type.pageName);
    m_pages.emplace(type.pageId, std::move(owned));
}

void DevToolUISample::SelectPage(const std::string& key) {
    Output("sidebar", key);
    auto it = m_pages.find(key);
    // An unknown id clears the selection, so the next draw shows only the sidebar.
    if (it == m_pages.end()) {
        m_page = nullptr;
        return;
    }
    m_page = it->second.get();
    m_page->CheckInit();
}

}  // namespace QOV::DevTool
