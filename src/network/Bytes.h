#pragma once
// Byte arrays as the networking layer passes them around.
#include <cstdint>
#include <vector>

namespace Network {

using Bytes = std::vector<std::uint8_t>;

}  // namespace Network
