#pragma once
// LivePage: a developer-tool page that shows live framework state and redraws itself every
// REFRESH_SECONDS of real time while it is the selected page, and at once after any click.
// Subclasses draw in Draw(); rows that tests look for carry an xid. The refresh runs on the
// engine's LateUpdate stage, joined at the page's first selection and left when the page goes
// (the host destroys its pages with the service). Main thread only.
#include "devtool/imgui/DevToolUIPage.h"

namespace QOV::DevTool::Framework {

class LivePage : public DevToolUIPage {
public:
    static constexpr double REFRESH_SECONDS = 1.0;

    ~LivePage() override;
    void Init() override;
    void OnGUI() override;

protected:
    virtual void Draw() = 0;

private:
    int m_hook = -1;
    double m_lastDrawn = 0;
};

}  // namespace QOV::DevTool::Framework
