#include "devtoolpages/ChannelsPage.h"

#include <cstdio>

#include "network/NetworkManager.h"

namespace QOV::DevTool::Framework {
namespace {

void DrawChannel(UIContext& ui, const char* id, const Network::SocketChannel& channel) {
    ui.CardBegin(std::string(id) + " channel");
    const std::string address =
        channel.Address().empty() ? "never opened" : channel.Address() + ":" + std::to_string(channel.Port());
    ui.Text(std::string(channel.IsConnected() ? "connected" : "not connected") + ", " + address)
        .xid(std::string(id) + "-state");
    const auto entries = channel.Record().Entries();
    ui.Text(std::to_string(channel.Record().Total()) + " messages recorded", "small")
        .xid(std::string(id) + "-total");
    std::size_t shown = 0;
    for (auto it = entries.rbegin(); it != entries.rend() && shown < ChannelsPage::MESSAGES_SHOWN;
         ++it, ++shown) {
        char head[96];
        std::snprintf(head, sizeof head, "#%llu %.2fs %s ", static_cast<unsigned long long>(it->seq),
                      it->time, Network::ChannelRecordKindName(it->kind));
        std::string line = head;
        if (!it->name.empty()) line += it->name + " ";
        line += it->hasText ? it->text : "null";
        if (it->size > it->text.size() && it->hasText) line += "… (" + std::to_string(it->size) + " bytes)";
        ui.Text(line, "small").xid(std::string(id) + "-msg-" + std::to_string(shown));
    }
    ui.CardEnd();
}

}  // namespace

void ChannelsPage::Draw() {
    DrawChannel(*this, "main", Network::NetworkManager::Main());
    DrawChannel(*this, "battle", Network::NetworkManager::Battle());
}

}  // namespace QOV::DevTool::Framework
