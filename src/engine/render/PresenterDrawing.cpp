#include "engine/render/PresenterDrawing.h"

#include <cmath>
#include <numbers>

#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Texture2D.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteSource.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonGraphic.h"

namespace Engine::Render {
namespace {

// A bone's world map in the skeleton's space: x' = a x + b y + tx, y' = c x + d y + ty.
struct BoneWorld {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

std::vector<BoneWorld> PoseBones(Skeleton& skeleton) {
    const auto& bones = skeleton.bones();
    std::vector<BoneWorld> world(bones.size());
    const float toRadians = std::numbers::pi_v<float> / 180;
    for (size_t i = 0; i < bones.size(); ++i) {
        const Bone& bone = bones[i];
        const float r = bone.rotation * toRadians;
        BoneWorld local{std::cos(r) * bone.scaleX, -std::sin(r) * bone.scaleY, std::sin(r) * bone.scaleX,
                        std::cos(r) * bone.scaleY, bone.x, bone.y};
        const int parent = bone.data ? bone.data->parent : -1;
        if (parent < 0 || static_cast<size_t>(parent) >= i) {
            world[i] = local;
            continue;
        }
        const BoneWorld& p = world[static_cast<size_t>(parent)];
        world[i] = {p.a * local.a + p.b * local.c, p.a * local.b + p.b * local.d, p.c * local.a + p.d * local.c,
                    p.c * local.b + p.d * local.d, p.a * local.tx + p.b * local.ty + p.tx,
                    p.c * local.tx + p.d * local.ty + p.ty};
    }
    return world;
}

// Region attachments: the attachment's image (its path as a sprite location), its pixel size,
// centred on its bone and turned with it; slots draw in their order, tinted by slot colour ×
// graphic colour.
void DrawSkeleton(SkeletonGraphic& graphic, const Placement& place, DrawContext& ctx) {
    Skeleton* skeleton = graphic.skeleton();
    if (!skeleton) return;
    const auto world = PoseBones(*skeleton);
    for (const Slot& slot : skeleton->slots()) {
        if (!slot.attachment || !slot.data) continue;
        const size_t boneIndex = static_cast<size_t>(slot.data->bone);
        if (boneIndex >= world.size()) continue;
        const SpriteFrame frame = ResolveSprite(slot.attachment->path);
        DrawState state;
        Rect uv{0, 0, 1, 1};
        Vector2 size{16, 16};
        if (frame.texture) {
            const float w = static_cast<float>(frame.texture->width()), h = static_cast<float>(frame.texture->height());
            state.texture = {TextureKey::Kind::Texture, frame.texture.get(), 0};
            ctx.retainedTexture = frame.texture;
            uv = {frame.rect.x / w, frame.rect.y / h, frame.rect.width / w, frame.rect.height / h};
            size = {frame.rect.width, frame.rect.height};
        } else {
            state.texture = {TextureKey::Kind::Placeholder, nullptr, 0};
            WarnOnce(&graphic, "the attachment image " + slot.attachment->path + " is missing; drawn as a placeholder");
        }
        const BoneWorld& m = world[boneIndex];
        LocalMesh& mesh = ctx.mesh;
        mesh.Clear();
        const Vector2 corners[4] = {{-size.x / 2, -size.y / 2}, {-size.x / 2, size.y / 2}, {size.x / 2, size.y / 2}, {size.x / 2, -size.y / 2}};
        const Vector2 uvs[4] = {{uv.xMin(), uv.yMin()}, {uv.xMin(), uv.yMax()}, {uv.xMax(), uv.yMax()}, {uv.xMax(), uv.yMin()}};
        for (int i = 0; i < 4; ++i) {
            mesh.positions.push_back({m.a * corners[i].x + m.b * corners[i].y + m.tx, m.c * corners[i].x + m.d * corners[i].y + m.ty});
            mesh.uvs.push_back(uvs[i]);
        }
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(i);
        const Color c = slot.data->color;
        ctx.Emit(mesh, place, state, {c.r * graphic.color.r, c.g * graphic.color.g, c.b * graphic.color.b, c.a * graphic.color.a});
    }
}

}  // namespace

void DrawPresenterGraphic(Graphic& graphic, const Placement& place, DrawContext& ctx) {
    if (auto* skeleton = dynamic_cast<SkeletonGraphic*>(&graphic)) DrawSkeleton(*skeleton, place, ctx);
}

void DrawRenderer(Renderer& /*renderer*/, DrawContext& /*ctx*/) {
    // Particle and trail meshes are not generated yet: their renderers sort but draw nothing.
}

}  // namespace Engine::Render
