/*
 * Turns skeleton graphics, particles and trails into meshes and hands them to the draw context.
 * DrawPresenterGraphic and DrawRenderer choose a drawing function by the object's dynamic type and
 * draw nothing for other types. That function picks a texture and its uv rectangle, works out a
 * colour, fills a mesh and calls Emit with the Placement that takes the mesh to world space. The
 * context's scratch mesh is shared by them all, so it has to be cleared before it is filled.
 */
#include "engine/render/PresenterDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/TrailRenderer.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonGraphic.h"

namespace Engine::Render {
namespace {

// A bone's world map in the skeleton's space: x' = a x + b y + tx, y' = c x + d y + ty.
struct BoneWorld {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// One forward pass is enough because a parent's world map is computed before its children read it,
// which needs parents to come first in the list. The result has the same indices as
// skeleton.bones().
std::vector<BoneWorld> PoseBones(Skeleton& skeleton) {
    const auto& bones = skeleton.bones();
    std::vector<BoneWorld> world(bones.size());
    const float toRadians = std::numbers::pi_v<float> / 180;
    for (size_t i = 0; i < bones.size(); ++i) {
        const Bone& bone = bones[i];
        const float r = bone.rotation * toRadians;
        // The columns are the bone's turned and scaled axes. With rotation 90, scaleX 2 and scaleY
        // 1 they are (0, 2) and (-1, 0), so the local point (1, 0) lands at (x, y + 2).
        BoneWorld local{std::cos(r) * bone.scaleX,
                        -std::sin(r) * bone.scaleY,
                        std::sin(r) * bone.scaleX,
                        std::cos(r) * bone.scaleY,
                        bone.x,
                        bone.y};
        const int parent = bone.data ? bone.data->parent : -1;
        // A bone with no data, no parent, or a parent at its own index or later is treated as a
        // root. This also keeps the read below to entries already filled in.
        if (parent < 0 || static_cast<size_t>(parent) >= i) {
            world[i] = local;
            continue;
        }
        const BoneWorld& p = world[static_cast<size_t>(parent)];
        // The local map applies first, then the parent's. A parent at (10, 0) with scale 2 and a
        // child at (3, 0) put the child's origin at x = 2 * 3 + 10 = 16.
        world[i] = {p.a * local.a + p.b * local.c,          p.a * local.b + p.b * local.d,
                    p.c * local.a + p.d * local.c,          p.c * local.b + p.d * local.d,
                    p.a * local.tx + p.b * local.ty + p.tx, p.c * local.tx + p.d * local.ty + p.ty};
    }
    return world;
}

// Slots draw in their order, tinted by slot colour × graphic colour. A region attachment is its
// image (the path as a sprite location) at its size (else the image's pixel size), turned by its
// rotation and centred on its offset, on its bone; a mesh attachment is its triangles, vertices
// on the bone, uvs over the image.
void DrawSkeleton(SkeletonGraphic& graphic, const Placement& place, DrawContext& ctx) {
    Skeleton* skeleton = graphic.skeleton();
    if (!skeleton) return;
    const auto world = PoseBones(*skeleton);
    for (const Slot& slot : skeleton->slots()) {
        if (!slot.attachment || !slot.data) continue;
        const AttachmentData& attachment = *slot.attachment;
        const size_t boneIndex = static_cast<size_t>(slot.data->bone);
        // A negative bone index becomes a huge value in the cast, so this one test rejects both
        // ends of the range.
        if (boneIndex >= world.size()) continue;
        const std::string location = skeleton->data()->ImageLocation(attachment.path);
        // Passing the list makes it retain the texture, which the draw state below refers to by
        // raw pointer.
        const FrameRef frame = FrameRefFor(location, &graphic, ctx.list);
        DrawState state;
        Rect uv{0, 0, 1, 1};
        // Stands in for the image size when there is no texture, so a region without a size of its
        // own shows a 16 by 16 placeholder.
        Vector2 size{16, 16};
        if (frame.texture) {
            const float w = static_cast<float>(frame.texture->width()),
                        h = static_cast<float>(frame.texture->height());
            state.texture = {TextureKey::Kind::Texture, frame.texture, 0};
            // Pixels become fractions of the texture: a frame at x 64 and 32 wide in a texture 256
            // wide gives x 0.25 and width 0.125.
            uv = {frame.rect.x / w, frame.rect.y / h, frame.rect.width / w, frame.rect.height / h};
            size = {frame.rect.width, frame.rect.height};
        } else {
            state.texture = {TextureKey::Kind::Placeholder, nullptr, 0};
            WarnOnce(&graphic, "the attachment image " + location + " is missing; drawn as a placeholder");
        }
        const BoneWorld& m = world[boneIndex];
        auto onBone = [&m](float x, float y) {
            return Vector2{m.a * x + m.b * y + m.tx, m.c * x + m.d * y + m.ty};
        };
        LocalMesh& mesh = ctx.mesh;
        mesh.Clear();
        if (attachment.type == AttachmentData::Type::Mesh) {
            // Both lists are flat x, y sequences read in pairs. The shorter one ends the loop and
            // an odd last value is ignored, so positions and uvs stay equal in number.
            for (size_t i = 0; i + 1 < attachment.vertices.size() && i + 1 < attachment.uvs.size(); i += 2) {
                mesh.positions.push_back(onBone(attachment.vertices[i], attachment.vertices[i + 1]));
                // The attachment's uvs span its image, so they are scaled into the frame's part of
                // the texture: with uv.x 0.25 and width 0.125, a value of 0.5 becomes 0.3125.
                mesh.uvs.push_back(
                    {uv.x + uv.width * attachment.uvs[i], uv.y + uv.height * attachment.uvs[i + 1]});
            }
            mesh.indices = attachment.triangles;
        } else {
            // Each axis falls back to the image's size by itself when the attachment gives no
            // positive value for it.
            if (attachment.width > 0) size.x = attachment.width;
            if (attachment.height > 0) size.y = attachment.height;
            const float r = attachment.rotation * std::numbers::pi_v<float> / 180;
            const float c = std::cos(r), s = std::sin(r);
            // Corners and uvs share one order, starting at low x and low y. The indices below
            // split the quad along the diagonal from corner 0 to corner 2.
            const Vector2 corners[4] = {{-size.x / 2, -size.y / 2},
                                        {-size.x / 2, size.y / 2},
                                        {size.x / 2, size.y / 2},
                                        {size.x / 2, -size.y / 2}};
            const Vector2 uvs[4] = {{uv.xMin(), uv.yMin()},
                                    {uv.xMin(), uv.yMax()},
                                    {uv.xMax(), uv.yMax()},
                                    {uv.xMax(), uv.yMin()}};
            for (int i = 0; i < 4; ++i) {
                // The region turns about its own centre before the offset is added, and the bone's
                // map comes last. Adding the offset first would swing the region around the bone's
                // origin instead.
                const Vector2 p{attachment.x + c * corners[i].x - s * corners[i].y,
                                attachment.y + s * corners[i].x + c * corners[i].y};
                mesh.positions.push_back(onBone(p.x, p.y));
                mesh.uvs.push_back(uvs[i]);
            }
            for (std::uint16_t i : {0, 1, 2, 0, 2, 3})
                mesh.indices.push_back(i);
        }
        const Color c = slot.data->color;
        ctx.Emit(
            mesh, place, state,
            {c.r * graphic.color.r, c.g * graphic.color.g, c.b * graphic.color.b, c.a * graphic.color.a});
    }
}

// Materials with "_MinX" … "_MaxY" (what UISuperMask writes) clip to that world rectangle:
// a scissor of its projection, within the current clip.
void ClipToWorldRect(const Material& material, DrawContext& ctx) {
    const float minX = material.GetFloat("_MinX"), maxX = material.GetFloat("_MaxX");
    const float minY = material.GetFloat("_MinY"), maxY = material.GetFloat("_MaxY");
    // One infinite or NaN limit turns the whole clip off, even when the other three are finite.
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return;
    // The two projected corners are sorted on each axis below, because a projection can flip an
    // axis and swap low and high.
    const Vector2 a = ctx.pass->ToScreen({minX, minY, 0}), b = ctx.pass->ToScreen({maxX, maxY, 0});
    int x0 = static_cast<int>(std::lround(std::min(a.x, b.x))),
        y0 = static_cast<int>(std::lround(std::min(a.y, b.y)));
    int x1 = static_cast<int>(std::lround(std::max(a.x, b.x))),
        y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
    ClipState& clip = ctx.clip;
    // The intersection is taken on edges, not sizes: a clip at x 100 with width 200 and a
    // rectangle from 250 to 400 leave 250 to 300, a width of 50.
    if (clip.scissor) {
        x0 = std::max(x0, clip.x), y0 = std::max(y0, clip.y);
        x1 = std::min(x1, clip.x + clip.width), y1 = std::min(y1, clip.y + clip.height);
    }
    clip.scissor = true;
    // When the two rectangles do not meet, x1 or y1 falls below its start, and the size becomes 0
    // instead of negative.
    clip.x = x0, clip.y = y0, clip.width = std::max(0, x1 - x0), clip.height = std::max(0, y1 - y0);
}

// The texture of a renderer's sprite location (white when empty).
Rect TextureFor(const std::string& location, const Object* owner, DrawState& state, DrawContext& ctx) {
    if (location.empty()) return {0, 0, 1, 1};
    const SpriteFrame frame = FrameFor(location, owner);
    if (!frame.texture) {
        // Only a failed image gets the placeholder. A frame that merely has no texture leaves the
        // state's texture as it was.
        if (frame.failed) state.texture = {TextureKey::Kind::Placeholder, nullptr, 0};
        return {0, 0, 1, 1};
    }
    const float w = static_cast<float>(frame.texture->width()),
                h = static_cast<float>(frame.texture->height());
    state.texture = {TextureKey::Kind::Texture, frame.texture.get(), 0};
    // The state holds just a raw pointer, so the shared owner is left in the context for the next
    // Emit to retain.
    ctx.retainedTexture = frame.texture;
    return {frame.rect.x / w, frame.rect.y / h, frame.rect.width / w, frame.rect.height / h};
}

// t is not clamped here; the callers in this file pass values from 0 to 1.
Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void DrawParticles(ParticleSystemRenderer& renderer, const Material* material, DrawContext& ctx) {
    const ParticleSystem* system = renderer.gameObject()->GetComponent<ParticleSystem>();
    if (!system || system->particles().empty()) return;
    Placement place;
    if (!Placement::Of(renderer.transform(), place)) {
        WarnOnce(&renderer, "its transform is not finite; not drawn");
        return;
    }
    DrawState state;
    const Rect uv = TextureFor(renderer.texture, &renderer, state, ctx);
    Color tint = Color::white();
    ApplyMaterial(material, state, tint);
    LocalMesh& mesh = ctx.mesh;
    for (const Particle& p : system->particles()) {
        // t is the share of life used up: age 1 of lifetime 4 gives 0.25. A lifetime of zero or
        // less counts as fully aged, which also avoids the division.
        const float t = p.lifetime > 0 ? Mathf::Clamp01(p.age / p.lifetime) : 1;
        // sizeOverLifetimeEnd is a factor on the start size: start 10, factor 0.5 and t 0.5 give
        // 10 * 0.75 = 7.5.
        const float size = system->startSize * (1 + (system->sizeOverLifetimeEnd - 1) * t);
        // Skips zero, negative, NaN and infinite sizes, so a particle that has shrunk away adds no
        // quad.
        if (!(size > 0) || !std::isfinite(size)) continue;
        const Color c = Lerp(Color::white(), system->colorOverLifetimeEnd, t);
        const Color s = system->startColor;
        mesh.Clear();
        mesh.AddQuad({p.position.x - size / 2, p.position.y - size / 2, size, size}, uv);
        // Emit takes one colour for the whole mesh, so each particle is emitted by itself.
        ctx.Emit(mesh, place, state,
                 {s.r * c.r * tint.r, s.g * c.g * tint.g, s.b * c.b * tint.b, s.a * c.a * tint.a});
    }
}

void DrawTrail(TrailRenderer& trail, const Material* material, DrawContext& ctx) {
    // Drawing feeds the trail: the current position and time go in before the points are read.
    trail.Sample(trail.transform()->position(), Time::time());
    const auto& points = trail.points();
    // A strip needs two points, and this also keeps the divisor n - 1 below above zero.
    if (points.size() < 2) return;
    DrawState state;
    const Rect uv = TextureFor(trail.texture, &trail, state, ctx);
    Color tint = Color::white();
    ApplyMaterial(material, state, tint);
    // The strip in world space; each point gets two vertices across the direction of travel.
    LocalMesh& mesh = ctx.mesh;
    mesh.Clear();
    const size_t n = points.size();
    std::vector<Color> colors;
    for (size_t i = 0; i < n; ++i) {
        // The last point is the head, so t falls from 1 at the oldest point: with 5 points, index
        // 1 gives 3 / 4.
        const float t = static_cast<float>(n - 1 - i) / static_cast<float>(n - 1);  // 0 at the head
        const Vector3 p = points[i].position;
        // The direction runs from the previous point to the next, which smooths the joints. At
        // either end the point itself replaces the missing neighbour.
        const Vector3 q = points[i == n - 1 ? i : i + 1].position, o = points[i == 0 ? 0 : i - 1].position;
        Vector2 d{q.x - o.x, q.y - o.y};
        const float len = d.magnitude();
        // Neighbours at the same place give no direction, so the x axis is used instead of
        // dividing by zero.
        d = len > 0 ? d / len : Vector2{1, 0};
        const float half = (trail.startWidth + (trail.endWidth - trail.startWidth) * t) / 2;
        // (-d.y, d.x) is the direction turned a quarter to the left. For travel along +x with half
        // 2, the pair lies at y + 2 and y - 2.
        mesh.positions.push_back({p.x - d.y * half, p.y + d.x * half});
        mesh.positions.push_back({p.x + d.y * half, p.y - d.x * half});
        // The image's right edge is at the head and its left edge at the tail, spread evenly by
        // point and not by distance.
        const float u = uv.x + uv.width * (1 - t);
        mesh.uvs.push_back({u, uv.yMax()});
        mesh.uvs.push_back({u, uv.yMin()});
        colors.push_back(Lerp(trail.startColor, trail.endColor, t));
        if (i + 1 < n) {
            const auto k = static_cast<std::uint16_t>(i * 2);
            for (std::uint16_t index :
                 {k, static_cast<std::uint16_t>(k + 1), static_cast<std::uint16_t>(k + 3), k,
                  static_cast<std::uint16_t>(k + 3), static_cast<std::uint16_t>(k + 2)})
                mesh.indices.push_back(index);
        }
        if (mesh.positions.size() >= 60000) break;
    }
    // Segments with their own colours: emit per segment so each keeps its gradient.
    LocalMesh segment;
    Placement world;  // points are world positions already, at the head's depth
    world.origin.z = points.back().position.z;
    for (size_t i = 0; i + 1 < colors.size(); ++i) {
        segment.Clear();
        // Point i owns vertices 2i and 2i + 1. Taking the next point's pair in reverse walks round
        // the quad without crossing: for i = 1 the order is 2, 3, 5, 4.
        for (size_t k : {i * 2, i * 2 + 1, i * 2 + 3, i * 2 + 2}) {
            segment.positions.push_back(mesh.positions[k]);
            segment.uvs.push_back(mesh.uvs[k]);
        }
        for (std::uint16_t index : {0, 1, 2, 0, 2, 3})
            segment.indices.push_back(index);
        // A segment gets the average of its two end colours, so the gradient moves in steps of one
        // segment.
        const Color c = Lerp(colors[i], colors[i + 1], 0.5f);
        ctx.Emit(segment, world, state, {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a});
    }
}

}  // namespace

void DrawPresenterGraphic(Graphic& graphic, const Placement& place, DrawContext& ctx) {
    if (auto* skeleton = dynamic_cast<SkeletonGraphic*>(&graphic)) DrawSkeleton(*skeleton, place, ctx);
}

void DrawRenderer(Renderer& renderer, DrawContext& ctx) {
    // Saved here and put back at the end, so a material's clip rectangle applies to this renderer
    // alone.
    const ClipState outer = ctx.clip;
    const Material* material = renderer.sharedMaterial.get();
    if (material && material->HasProperty("_MinX")) ClipToWorldRect(*material, ctx);
    if (auto* particles = dynamic_cast<ParticleSystemRenderer*>(&renderer))
        DrawParticles(*particles, material, ctx);
    if (auto* trail = dynamic_cast<TrailRenderer*>(&renderer)) DrawTrail(*trail, material, ctx);
    ctx.clip = outer;
}

}  // namespace Engine::Render
