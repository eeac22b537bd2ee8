/*
 * Gives live pages their refresh: a frame hook marks the page dirty once its last drawing is old
 * enough, and drawing restarts that wait.
 */
#include "devtoolpages/LivePage.h"

#include "engine/Runtime.h"
#include "engine/Time.h"

namespace QOV::DevTool::Framework {

LivePage::~LivePage() {
    // The hook captures this, so it must not outlive the page; -1 means Init never ran.
    if (m_hook >= 0) Engine::Runtime::RemoveStageHook(m_hook);
}

void LivePage::Init() {
    m_hook = Engine::Runtime::AddStageHook(Engine::FrameStage::LateUpdate, [this] {
        if (Engine::Time::realtimeSinceStartup() - m_lastDrawn >= REFRESH_SECONDS) IsDirty = true;
    });
}

void LivePage::OnGUI() {
    m_lastDrawn = Engine::Time::realtimeSinceStartup();
    SafeExec([this] { Draw(); });
    DrawException();
}

}  // namespace QOV::DevTool::Framework
