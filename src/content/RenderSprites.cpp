/*
 * Gives the renderer one callback that turns a location string into a frame: a texture with its
 * rect and border, or a failed mark. Each call resolves the location afresh, and no result is kept
 * here.
 */
#include "content/RenderSprites.h"

#include "content/AssetsManager.h"
#include "engine/Texture2D.h"
#include "engine/render/SpriteSource.h"
#include "packages/PackageSystem.h"
#include "packages/loading/Assets.h"

namespace Core {

void InstallRenderSprites() {
    Engine::Render::SetSpriteSource([](const std::string& location) {
        if (!Packages::PackageSystem::IsInitialized() || !AssetsManager::IsHasAsset(location))
            return Engine::Render::BuiltinSprite(location);
        Engine::Render::SpriteFrame frame;
        auto asset = AssetsManager::Load<Engine::Asset>(location);
        if (auto sprite = std::dynamic_pointer_cast<Packages::SpriteAsset>(asset);
            sprite && sprite->texture) {
            const Engine::Rect r = sprite->rect;
            frame.texture = sprite->texture;
            // Sprite rects count y from the top, the frame from the bottom: with texture height
            // 256, y 10 and rect height 40, the new y is 256 - 10 - 40 = 206.
            frame.rect = {r.x, static_cast<float>(sprite->texture->height()) - r.y - r.height, r.width,
                          r.height};
            frame.border = sprite->border;
        } else if (auto texture = std::dynamic_pointer_cast<Engine::Texture2D>(asset)) {
            frame.texture = texture;
            frame.rect = {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
        } else {
            frame.failed = true;
        }
        return frame;
    });
}

}  // namespace Core
