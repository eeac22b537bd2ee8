/*
 * Gives the UI layers their drawing order and maps each layer to a text name.
 */
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace Core {

// UI layers in drawing order, back to front.
enum class UILayer : std::int32_t { Scene = 0, Background = 1, Normal = 2, Top = 3, Tips = 4, Mask = 5 };

// Indexed by the enum's value, so the order must follow UILayer: Tips is 4 and names[4] is "Tips".
inline constexpr std::array<std::string_view, 6> UILayerNames = {"Scene", "Background", "Normal",
                                                                 "Top",   "Tips",       "Mask"};
inline constexpr std::string_view UILayerName(UILayer layer) {
    return UILayerNames[static_cast<std::size_t>(layer)];
}

}  // namespace Core
