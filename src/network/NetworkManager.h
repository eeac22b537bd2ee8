#pragma once
// The two standing channels: Main (JSON, named "Main") and Battle (opaque bodies, "Battle").
//
// Made together on first use and kept until the process ends (a test reset closes and remakes
// them). Main thread.
#include "network/BattleChannel.h"
#include "network/MainChannel.h"

namespace Network {

class NetworkManager {
public:
    static MainChannel& Main();
    static BattleChannel& Battle();
    static NetworkManager& Instance();
};

}  // namespace Network
