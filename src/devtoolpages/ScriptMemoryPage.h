#pragma once
// ScriptMemoryPage ("script"): the script domain's state (assembly loaded or not) and its Lua
// heap size, with a button that runs a full garbage collection and shows what it freed.
#include <string>

#include "devtoolpages/LivePage.h"

namespace QOV::DevTool::Framework {

class ScriptMemoryPage : public LivePage {
public:
    // The domain's heap in bytes; 0 when the domain is not open.
    static std::size_t HeapBytes();

protected:
    void Draw() override;

private:
    std::string m_lastCollect;
};

}  // namespace QOV::DevTool::Framework
