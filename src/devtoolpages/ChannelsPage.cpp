#include "devtoolpages/ChannelsPage.h"

#include <cstdio>

#include "engine/Json.h"
#include "network/NetworkManager.h"

namespace QOV::DevTool::Framework {
namespace {

bool IsOutgoing(Network::ChannelRecordKind kind) {
    return kind == Network::ChannelRecordKind::Request || kind == Network::ChannelRecordKind::Sent;
}

}  // namespace

std::string ChannelsPage::Headline(const Network::ChannelRecordEntry& entry) {
    char head[96];
    std::snprintf(head, sizeof head, "#%llu  %.2f s  %s  %s", static_cast<unsigned long long>(entry.seq),
                  entry.time, IsOutgoing(entry.kind) ? "out" : "in",
                  Network::ChannelRecordKindName(entry.kind));
    std::string line = head;
    if (!entry.name.empty()) line += "  " + entry.name;
    line += "  (" + std::to_string(entry.size) + " bytes)";
    return line;
}

std::string ChannelsPage::Body(const Network::ChannelRecordEntry& entry) {
    if (!entry.hasText) return "null";
    const auto json = Engine::Json::parse(entry.text, nullptr, false);
    std::string body = json.is_discarded() ? entry.text : json.dump(2);
    if (entry.size > entry.text.size()) body += "\n… (" + std::to_string(entry.size) + " bytes in all)";
    return body;
}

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
    // One row per message, newest first: the headline, and the body folded under it.
    std::size_t shown = 0;
    for (auto it = entries.rbegin(); it != entries.rend() && shown < ChannelsPage::MESSAGES_SHOWN;
         ++it, ++shown) {
        const std::string n = std::to_string(shown);
        ui.CollapseBegin(ChannelsPage::Headline(*it))
            .ParamUpdateOrAdd("open", false)
            .ParamUpdateOrAdd("key", std::string(id) + "-" + std::to_string(it->seq))
            .xid(std::string(id) + "-msg-" + n);
        ui.Element("pre", ChannelsPage::Body(*it)).xid(std::string(id) + "-body-" + n);
        ui.CollapseEnd();
    }
    ui.CardEnd();
}

}  // namespace

void ChannelsPage::Draw() {
    DrawChannel(*this, "main", Network::NetworkManager::Main());
    DrawChannel(*this, "battle", Network::NetworkManager::Battle());
}

}  // namespace QOV::DevTool::Framework
