#pragma once
// EventsPage ("events"): EventManager's listeners by event id (with the message class when it
// was joined by type) and the count of posted messages still waiting.
#include "devtoolpages/LivePage.h"

namespace QOV::DevTool::Framework {

class EventsPage : public LivePage {
protected:
    void Draw() override;
};

}  // namespace QOV::DevTool::Framework
