/*
 * Resolves a sprite location to a texture and a pixel rectangle in it. ResolveSprite asks the
 * installed resolver, and without one falls back to BuiltinSprite, which loads the location as an
 * image and returns its whole area.
 */
#include "engine/render/SpriteSource.h"

#include <map>
#include <set>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/ServiceState.h"
#include "engine/Texture2D.h"

namespace Engine::Render {
namespace {
struct SpriteSourceState {
    SpriteResolver resolver;
    // Grows with each SetSpriteSource, so a cache that stored the number can tell that its frames
    // came from an earlier resolver.
    std::uint64_t generation = 1;
    // Weak, so the cache keeps no texture alive; one that has expired is loaded again on request.
    std::map<std::string, std::weak_ptr<const Texture2D>> builtins;
    std::set<std::string> failed;
};
ServiceState<SpriteSourceState> s_state;
}  // namespace

void SetSpriteSource(SpriteResolver resolver) {
    s_state.Get().resolver = std::move(resolver);
    ++s_state.Get().generation;
}

std::uint64_t SpriteSourceGeneration() {
    return s_state.Get().generation;
}

SpriteFrame ResolveSprite(const std::string& location) {
    if (location.empty()) return {};
    auto& s = s_state.Get();
    return s.resolver ? s.resolver(location) : BuiltinSprite(location);
}

SpriteFrame BuiltinSprite(const std::string& location) {
    auto& s = s_state.Get();
    SpriteFrame frame;
    // A location that failed is not decoded again, so its error is logged once.
    if (s.failed.count(location)) {
        frame.failed = true;
        return frame;
    }
    std::shared_ptr<const Texture2D> texture = s.builtins[location].lock();
    if (!texture) {
        std::string error;
        auto decoded = Resources::LoadTexture(location, &error);
        if (!decoded) {
            // Not added to failed, so the next call looks for the file again.
            if (error.empty()) return frame;  // no such file: nothing to draw with
            Debug::LogError("Renderer: the image " + location + " cannot be used: " + error);
            s.failed.insert(location);
            frame.failed = true;
            return frame;
        }
        texture = decoded;
        s.builtins[location] = texture;
    }
    frame.texture = texture;
    frame.rect = {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    return frame;
}

}  // namespace Engine::Render
