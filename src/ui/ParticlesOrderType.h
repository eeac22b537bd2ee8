#pragma once
// ParticlesOrderType: which sorting order a ParticlesOrderSorter follows. Auto follows the
// nearest canvas; the others look their order up in ParticlesOrderSorter's order table.
#include <cstdint>

namespace Core {
enum class ParticlesOrderType : std::int32_t { Auto = 0, ZhanChang = 1, ZhanDouUI = 2, ZHanDouJiNeng = 3 };
}  // namespace Core
