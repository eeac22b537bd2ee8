#pragma once
// GameChannelManager: the distribution channel this build was made for, read once (on first
// use) from the publisher framework's common configuration, section "AutoBuild", key
// "GameChannel". Empty or missing gives iOS; a text naming no channel logs an error and gives
// iOS. Main thread.
#include <string_view>

#include "sdk/SdkTypes.h"

namespace Core {

class GameChannelManager {
public:
    static GameChannel currentChannel();
    static GameChannel GetChannel();
    // The channel named by text ("TapTap" -> TapTap); false when no channel has that name.
    static bool TryParse(std::string_view text, GameChannel& channel);
};

}  // namespace Core
