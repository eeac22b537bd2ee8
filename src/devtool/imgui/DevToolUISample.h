#pragma once
// The standard UI object: a sidebar listing the registered pages, and the selected page beside
// it. Choosing a page in the sidebar sends a "sidebar" log message with its id, selects it and
// runs its Init once.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devtool/imgui/DevTooUI.h"
#include "devtool/imgui/DevToolUIBase.h"
#include "devtool/imgui/DevToolUIPage.h"

namespace QOV::DevTool {

class DevToolUISample : public DevToolUIBase {
public:
    void Init() override {}
    void OnGUI() override;
    bool IsUIDirty() override;

    // Registers each marking in order; the first registration of a page id wins. A marking
    // without a factory, or whose factory makes no DevToolUIPage, is skipped.
    void RegisterPages(const std::vector<DevTooUI>& types);
    void RegisterPage(const DevTooUI& type);

    // Selects a page by id (what the sidebar's callback does).
    void SelectPage(const std::string& key);
    DevToolUIPage* SelectedPage() const { return m_page; }
    size_t PageCount() const { return m_pages.size(); }

private:
    DevToolUIPage* m_page = nullptr;
    std::map<std::string, std::unique_ptr<DevToolUIPage>> m_pages;
    std::vector<std::pair<std::string, std::string>> m_navItems;  // id -> name, registration order
};

}  // namespace QOV::DevTool
