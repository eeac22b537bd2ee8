#pragma once
// TimersPage ("timers"): Observable's hook lists with their sizes and every live timer (id,
// kind, period, time left, firings left, flag), each with a button that removes it.
#include "devtoolpages/LivePage.h"

namespace QOV::DevTool::Framework {

class TimersPage : public LivePage {
protected:
    void Draw() override;
};

}  // namespace QOV::DevTool::Framework
