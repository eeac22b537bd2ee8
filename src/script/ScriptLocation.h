#pragma once
// FindScriptLocation: the first "<path>.lua:<line>" in a message or traceback.
//
//   FindScriptLocation("no gold\nstack traceback:\n\tHotfix/Shop.lua:40: in ?") == "Hotfix/Shop.lua:40"
//
// Script errors name their place this way (each module is compiled with chunk name "@" + its
// symbols path); the client's console echo and the developer tool's "Scripts" page use it to
// point at the file. "" when there is none. Pure, any thread.
#include <string>
#include <string_view>

namespace Script {

std::string FindScriptLocation(std::string_view text);

}  // namespace Script
