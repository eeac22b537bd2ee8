/*
 * Picks one of four store channels from a configuration text and keeps the answer. Building the
 * shared state runs the read, the read hands the text to TryParse, and later calls only return the
 * stored channel.
 */
#include "sdk/GameChannelManager.h"

#include <array>
#include <exception>
#include <string>
#include <utility>

#include "core/Logger.h"
#include "engine/ServiceState.h"
#include "qovfx/QOVCommonConfigDatabaseRuntime.h"

namespace Core {
namespace {
// Names are matched against these entries. Keep the stated size equal to the number of entries: a
// spare one would have an empty name, which an empty text would match.
constexpr std::array<std::pair<std::string_view, GameChannel>, 4> CHANNELS{{
    {"iOS", GameChannel::iOS},
    {"GooglePlay", GameChannel::GooglePlay},
    {"TapTap", GameChannel::TapTap},
    {"AppStore", GameChannel::AppStore},
}};

GameChannel ReadChannel() {
    try {
        const auto text = Qovfx::QOVCommonConfigDatabaseRuntime::GetString("AutoBuild", "GameChannel");
        if (!text || text->empty()) return GameChannel::iOS;
        GameChannel channel = GameChannel::iOS;
        if (GameChannelManager::TryParse(*text, channel)) return channel;
        Logger::LogError("Parse Channel Failedm: " + *text +
                         ",make sure enum GameChannel contains valid define.");
        return GameChannel::iOS;
    } catch (const std::exception&) {
        // A configuration read that throws ends like a missing value, without a log line.
        return GameChannel::iOS;
    }
}

struct ChannelState {
    GameChannel channel = ReadChannel();
};
Engine::ServiceState<ChannelState> s_state;
}  // namespace

bool GameChannelManager::TryParse(std::string_view text, GameChannel& channel) {
    // The match is exact and case-sensitive: "TapTap" is found, "taptap" is not. On failure
    // channel keeps the caller's value.
    for (const auto& [name, value] : CHANNELS)
        if (name == text) {
            channel = value;
            return true;
        }
    // Only names count: a number is not a channel name (a stray "2" must not pick a store).
    return false;
}

GameChannel GameChannelManager::currentChannel() {
    return s_state.Get().channel;
}

GameChannel GameChannelManager::GetChannel() {
    return currentChannel();
}

}  // namespace Core
