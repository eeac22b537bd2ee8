#pragma once
// ChannelsPage ("channels"): the main and battle channels: connected or not, the address last
// opened, and each channel's last messages (requests, responses and pushes of the main channel;
// sizes and first bytes of the battle channel's bodies), newest first: one folded row per
// message, its headline "#seq  time s  in|out  kind  name  (size bytes)" and, unfolded, the
// body as indented JSON (the text as it is when it is not JSON).
#include <string>

#include "devtoolpages/LivePage.h"
#include "network/ChannelRecord.h"

namespace QOV::DevTool::Framework {

class ChannelsPage : public LivePage {
public:
    static constexpr std::size_t MESSAGES_SHOWN = 20;

    static std::string Headline(const Network::ChannelRecordEntry& entry);
    static std::string Body(const Network::ChannelRecordEntry& entry);

protected:
    void Draw() override;
};

}  // namespace QOV::DevTool::Framework
