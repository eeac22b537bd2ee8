#pragma once
// The engine's JSON document type: members keep their written order.
#include <nlohmann/json.hpp>

namespace Engine {
using Json = nlohmann::ordered_json;
}
