#pragma once
// A received message as the channels deliver it: an opaque body (battle channels) or a parsed
// envelope (the main channel).
#include <variant>

#include "network/Bytes.h"
#include "network/JProtocol.h"

namespace Network {

using NetMessage = std::variant<Bytes, JProtocol>;

}  // namespace Network
