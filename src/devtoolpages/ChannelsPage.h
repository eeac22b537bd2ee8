#pragma once
// ChannelsPage ("channels"): the main and battle channels: connected or not, the address last
// opened, and each channel's last messages (requests, responses and pushes of the main channel;
// sizes and first bytes of the battle channel's bodies), newest first.
#include "devtoolpages/LivePage.h"

namespace QOV::DevTool::Framework {

class ChannelsPage : public LivePage {
public:
    static constexpr std::size_t MESSAGES_SHOWN = 20;

protected:
    void Draw() override;
};

}  // namespace QOV::DevTool::Framework
