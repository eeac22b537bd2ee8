/*
 * Turns the active scene into one frame's draw list. BuildFrame gathers cameras, canvases and
 * renderers in one pass, sorts what each camera sees, draws it, and then does the same for overlay
 * canvases and the GUI labels. Walk descends from a canvas, deriving each child's placement from
 * its parent's, and draws graphics, masks and carets through the DrawContext, whose clip, stencil
 * depth, tints and hidden placeholders it restores on the way out. Sprites come from a cache in
 * DrawerState that relies on BuildFrame advancing the frame number and rewinding the memo cursor
 * before anything is drawn.
 */
#include "engine/render/UiDrawer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <typeinfo>
#include <unordered_map>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/ServiceState.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/gui/GUI.h"
#include "engine/render/ImageMesh.h"
#include "engine/render/PresenterDrawing.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/TextProvider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

namespace Engine::Render {
namespace {

// One sortable piece of a pass: a canvas (root or overriding) or a renderer outside canvases.
struct SortItem {
    // Index from SortingLayerIndex; lower layers are drawn first and so end up underneath.
    int layer = 0;
    int order = 0;
    // The item's position when it was queued, unique within a pass, which makes the sort order
    // total.
    size_t sequence = 0;
    // BuildFrame sets exactly one of canvas and renderer; DrawItems picks the drawing path by
    // which one is non-null.
    Canvas* canvas = nullptr;
    Renderer* renderer = nullptr;
};

// Everything the drawer keeps between frames. The cache members depend on each other: memo and
// slots both hold indices into frames, so they have to be cleared together.
struct DrawerState {
    std::vector<std::string> layers{"Default"};
    std::set<std::pair<int, std::string>> warned;  // (object id, problem) logged already
    // Sprite frames by location, kept across frames without owning the texture (so an asset's
    // unload still releases it); looked up again when the texture is gone, when the source
    // changes, and every SPRITE_REFRESH_FRAMES frames (content replaced under the same name).
    struct CachedFrame {
        std::weak_ptr<const Texture2D> texture;
        // Plain address for comparing and for handing out. It does not keep the texture alive, so
        // it counts only while the draw list holds the texture or the weak pointer has not
        // expired.
        const Texture2D* raw = nullptr;
        Rect rect;
        Vector4 border;
        bool failed = false;
        // Tells a texture that has been released, which is looked up again at once, from a
        // location that had none, which waits for the periodic refresh.
        bool hadTexture = false;
        bool clamped = false;
        // Frame of the last look-up. Zero means not resolved yet, which works because BuildFrame
        // raises the frame number to at least 1 before drawing.
        int resolvedAt = 0;
        // Last frame whose draw list was known to hold the texture; while it equals the current
        // frame, the raw pointer can be used without locking.
        int usedAt = -1;
    };
    // The frames live in `frames` (indices stable until the source changes); `slots` finds a
    // location's index. The walk visits the same sprites in the same order frame after frame, so
    // `memo` keeps, per position in the frame's sequence of look-ups, the location asked there
    // last and its index: a look-up whose location equals the memo's (a short string compare)
    // skips the hash. Any write to a sprite field fails that compare and takes the slow path.
    struct Memo {
        std::string location;
        std::uint32_t slot = 0;
    };
    std::vector<CachedFrame> frames;
    std::unordered_map<std::string, std::uint32_t> slots;
    std::vector<Memo> memo;
    // Number of look-ups made so far this frame. It never passes memo.size(), because a look-up at
    // the end appends an entry.
    size_t memoCursor = 0;
    // One detached label per immediate-mode GUI label slot, so the text provider can cache it.
    std::vector<std::shared_ptr<Text>> guiLabels;
    // Source generation the cached frames came from; a difference at the start of a frame empties
    // the cache.
    std::uint64_t spriteGeneration = 0;
    int frame = 0;
    // The frame's cameras, canvases and renderers, kept so a frame allocates nothing once the
    // scene stopped growing.
    std::vector<Camera*> cameras;
    std::vector<Canvas*> canvases;
    std::vector<Renderer*> renderers;
    std::vector<SortItem> items;
    // Lives here so that its vectors keep their capacity; its pointers are valid only inside
    // BuildFrame.
    DrawContext context;
};
ServiceState<DrawerState> s_state;

Color32 ToColor32(Color c) {
    // Non-finite channels become 0 before clamping, so lround gets a value from 0 to 255: 0.5
    // gives 127.5, which rounds to 128.
    auto q = [](float v) {
        return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(std::isfinite(v) ? v : 0) * 255));
    };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void WarnOnce(const Object* object, const std::string& problem) {
    if (problem.empty() || !object) return;
    auto& warned = s_state.Get().warned;
    // The key includes the text, so one object can report several different problems, each of them
    // once.
    if (!warned.emplace(object->GetInstanceID(), problem).second) return;
    const auto* component = dynamic_cast<const Component*>(object);
    // A component is named by its hierarchy path; anything else, or a component without a game
    // object, by its instance id.
    const std::string name = component && component->gameObject()
                                 ? component->gameObject()->transform()->GetPath()
                                 : std::string("object ") + std::to_string(object->GetInstanceID());
    Debug::LogWarning("Renderer: " + name + ": " + problem);
}

// What a material asks of the draw: blend mode by name ("Additive", "Multiply" in it) or by a
// "_Blend" property (0 alpha, 1 additive, 2 multiply); the guide's hole by "_Silder".
void ApplyMaterial(const Material* material, DrawState& state, Color& color) {
    if (!material) return;
    color = Multiply(color, material->color);
    // Later tests win: a name with both words ends as Multiply, and a _Blend property in range
    // overrides the name.
    if (material->name.find("Additive") != std::string::npos) state.blend = BlendMode::Additive;
    if (material->name.find("Multiply") != std::string::npos) state.blend = BlendMode::Multiply;
    if (material->HasProperty("_Blend")) {
        // The cast drops the fraction, so 1.9 selects 1. Values outside 0 to 2 keep the blend mode
        // chosen so far.
        const int blend = static_cast<int>(material->GetFloat("_Blend"));
        if (blend >= 0 && blend <= 2) state.blend = static_cast<BlendMode>(blend);
    }
    if (material->HasProperty("_Silder")) {
        const Vector4 centre = material->GetVector("_Center");
        state.shader = ShaderKind::GuideHole;
        // The hole's parameters are packed as centre x, centre y and the _Silder value, with the
        // last component unused at 0.
        state.params = {centre.x, centre.y, material->GetFloat("_Silder"), 0};
    }
}

// The sprite of a location with its uv rectangle, the rect clamped into its texture. The
// texture is retained by the frame's draw list once per frame (not once per image).
SpriteFrame FrameFor(const std::string& location, const Object* owner) {
    // Passing no list makes FrameRefFor return an owning pointer, which keeps the texture alive
    // for as long as the caller holds the frame.
    FrameRef ref = FrameRefFor(location, owner, nullptr);
    SpriteFrame frame;
    frame.texture = ref.owner;
    frame.rect = ref.rect;
    frame.border = ref.border;
    frame.failed = ref.failed;
    return frame;
}

namespace {
// Finds or creates the cache entry of a location. The reference points into a vector, so it must
// not be kept across another look-up, which may add an entry and move the storage.
DrawerState::CachedFrame& CachedFrameFor(DrawerState& state, const std::string& location) {
    const size_t position = state.memoCursor++;
    if (position < state.memo.size() && state.memo[position].location == location)
        return state.frames[state.memo[position].slot];
    // A new location gets the current size as its index, so the entry has to be appended right
    // after for that index to be valid.
    auto [it, added] = state.slots.try_emplace(location, static_cast<std::uint32_t>(state.frames.size()));
    if (added) state.frames.emplace_back();
    // The position is at most memo.size(), so appending one entry is enough before the write
    // below.
    if (position == state.memo.size()) state.memo.emplace_back();
    state.memo[position].location.assign(location);  // reuses the memo's storage
    state.memo[position].slot = it->second;
    return state.frames[it->second];
}
}  // namespace

// With a list, the texture is retained by that list and the result carries only a raw pointer;
// without one, the result itself owns the texture. The cached entry is resolved again first when
// it is stale or its texture has been released.
FrameRef FrameRefFor(const std::string& location, const Object* owner, DrawList* list) {
    constexpr int SPRITE_REFRESH_FRAMES = 120;
    auto& state = s_state.Get();
    DrawerState::CachedFrame& cached = CachedFrameFor(state, location);
    // Skipped when this frame's list already holds the texture. Calls without a list always enter,
    // since they need an owning pointer.
    if (cached.usedAt != state.frame || !list) {
        // An entry resolved at frame 10 is looked up again at frame 130.
        const bool stale = cached.resolvedAt == 0 || state.frame - cached.resolvedAt >= SPRITE_REFRESH_FRAMES;
        // Sprites of one atlas: the list already holds this texture (an object alive under the
        // same address is the same texture), so neither a lock nor another retain is needed.
        if (list && !stale && cached.raw && !list->retained().empty() &&
            list->retained().back().get() == cached.raw && !cached.texture.expired()) {
            cached.usedAt = state.frame;
            if (cached.clamped)
                WarnOnce(owner, "its sprite " + location + " reaches outside its texture; drawn clamped");
            return {cached.raw, cached.rect, cached.border, cached.failed, nullptr};
        }
        std::shared_ptr<const Texture2D> texture;
        // Locking takes shared ownership, so the texture cannot disappear between this check and
        // the Retain below.
        if (!stale) texture = cached.texture.lock();
        // A location that resolved to no texture does not come through here every frame; it waits
        // until it is stale.
        if (stale || (cached.hadTexture && !texture)) {
            SpriteFrame frame = ResolveSprite(location);
            texture = frame.texture;
            cached.texture = texture;
            cached.hadTexture = texture != nullptr;
            cached.rect = frame.rect;
            cached.border = frame.border;
            cached.failed = frame.failed;
            cached.clamped = false;
            cached.resolvedAt = state.frame;
            if (texture) {
                const float w = static_cast<float>(texture->width()),
                            h = static_cast<float>(texture->height());
                Rect r = frame.rect;
                // std::clamp cannot repair a NaN, so a rectangle with a non-finite member is
                // replaced by the whole texture.
                if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
                    !std::isfinite(r.height))
                    r = {0, 0, w, h};
                // Both edges are clamped and the size is derived from them. In a 64-pixel-wide
                // texture, x = -8 with width 32 has its right edge at 24 and becomes x = 0, width
                // 24.
                Rect fixed{std::clamp(r.x, 0.f, w), std::clamp(r.y, 0.f, h), 0, 0};
                fixed.width = std::clamp(r.xMax(), fixed.x, w) - fixed.x;
                fixed.height = std::clamp(r.yMax(), fixed.y, h) - fixed.y;
                // Compared with the resolver's rectangle rather than the local copy, which may
                // already have been replaced above.
                cached.clamped = !(fixed == frame.rect);
                cached.rect = fixed;
            }
        }
        // Refreshed on this path even without a new look-up, and null when the location has no
        // texture.
        cached.raw = texture.get();
        if (list) {
            if (texture) list->Retain(texture);
            cached.usedAt = state.frame;  // retained by this frame's list from here on
        } else {
            // usedAt stays untouched here, because no list retained the texture; a later call with
            // a list in the same frame must still do so.
            FrameRef ref{cached.raw, cached.rect, cached.border, cached.failed, texture};
            if (cached.clamped)
                WarnOnce(owner, "its sprite " + location + " reaches outside its texture; drawn clamped");
            return ref;
        }
    }
    if (cached.clamped)
        WarnOnce(owner, "its sprite " + location + " reaches outside its texture; drawn clamped");
    return {cached.raw, cached.rect, cached.border, cached.failed, nullptr};
}

// Without a camera, as in the overlay pass, world x and y already are screen pixels.
Vector2 DrawPass::ToScreen(Vector3 world) const {
    if (!camera) return world.xy();
    return camera->WorldToScreenPoint(world).xy();
}

// Samples the transform at its origin and at the three unit points, so a local point maps to
// origin + ex·x + ey·y + ez·z without further calls. The output is filled even when the result is
// false, which reports a non-finite origin or axis.
bool Placement::Of(const Transform* t, Placement& out) {
    out.origin = t->TransformPoint({0, 0, 0});
    out.ex = t->TransformPoint({1, 0, 0}) - out.origin;
    out.ey = t->TransformPoint({0, 1, 0}) - out.origin;
    out.ez = t->TransformPoint({0, 0, 1}) - out.origin;
    return Finite(out.origin) && Finite(out.ex) && Finite(out.ey) && Finite(out.ez);
}

// Transforms a mesh into screen vertices and appends it to the list. A single non-finite screen
// position drops the whole mesh, before the list has been touched.
void DrawContext::Emit(const LocalMesh& mesh, const Placement& place, DrawState state, Color color) {
    if (mesh.indices.empty()) return;
    // The context's clip replaces whatever the caller's state held, so callers of Emit need not
    // set it.
    state.clip = clip;
    const Color32 c = ToColor32(color);
    vertices.clear();
    vertices.reserve(mesh.positions.size());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vector2 p = mesh.positions[i];
        const Vector3 world = place.origin + place.ex * p.x + place.ey * p.y;
        const Vector2 screen = pass->ToScreen(world);
        Vertex v;
        v.x = screen.x, v.y = screen.y;
        v.u = mesh.uvs[i].x, v.v = mesh.uvs[i].y;
        v.color = c;
        // The offset from the root canvas's origin times the inverse of its axes gives the
        // vertex's position in canvas units, using the values set by SetCanvasSpace.
        const Vector2 d{world.x - canvasOrigin.x, world.y - canvasOrigin.y};
        v.px = d.x * canvasInverse[0] + d.y * canvasInverse[1];
        v.py = d.x * canvasInverse[2] + d.y * canvasInverse[3];
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
        vertices.push_back(v);
    }
    // Handed over only once every vertex has passed, then reset so that the next mesh does not
    // retain it again.
    if (state.texture.kind == TextureKey::Kind::Texture && retainedTexture) {
        list->Retain(retainedTexture);
        retainedTexture.reset();
    }
    // Four vertices with six indices, the first 0 and the last 3, take the quad path; the mesh's
    // own indices are not passed on there.
    if (mesh.indices.size() == 6 && vertices.size() == 4 && mesh.indices[0] == 0 && mesh.indices[5] == 3) {
        const Vertex quad[4] = {vertices[0], vertices[1], vertices[2], vertices[3]};
        list->AddQuad(state, quad);
    } else {
        list->AddMesh(state, vertices.data(), vertices.size(), mesh.indices.data(), mesh.indices.size());
    }
}

// Returns every member to its default while saving the vectors' storage. They have to be moved out
// before the assignment, which would otherwise discard their capacity.
void DrawContext::Reset(DrawList& target) {
    auto keptTints = std::move(tints);
    auto keptHidden = std::move(hiddenPlaceholders);
    auto keptMesh = std::move(mesh);
    auto keptVertices = std::move(vertices);
    *this = DrawContext{};
    // These two act as stacks during the walk and must start empty, unlike the scratch vectors
    // below.
    keptTints.clear();
    keptHidden.clear();
    tints = std::move(keptTints);
    hiddenPlaceholders = std::move(keptHidden);
    mesh = std::move(keptMesh);  // scratch: filled anew by each use
    vertices = std::move(keptVertices);
    list = &target;
}

// Emit for a single quad, without going through a mesh. The clip is taken from the state as
// passed, so the caller has to set it from the context first.
void DrawContext::EmitClippedQuad(Rect p, Rect uv, const Placement& place, const DrawState& state,
                                  Color32 c) {
    // Corners run lower left, upper left, upper right, lower right; the position and uv arrays
    // must keep the same order.
    const float xs[4] = {p.xMin(), p.xMin(), p.xMax(), p.xMax()};
    const float ys[4] = {p.yMin(), p.yMax(), p.yMax(), p.yMin()};
    const float us[4] = {uv.xMin(), uv.xMin(), uv.xMax(), uv.xMax()};
    const float vs[4] = {uv.yMin(), uv.yMax(), uv.yMax(), uv.yMin()};
    // All corners are computed before the list is touched, so a non-finite one returns without
    // leaving a half-written quad.
    float sx[4], sy[4], px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        const Vector3 world = place.origin + place.ex * xs[i] + place.ey * ys[i];
        const Vector2 screen = pass->ToScreen(world);
        if (!std::isfinite(screen.x) || !std::isfinite(screen.y)) return;
        sx[i] = screen.x, sy[i] = screen.y;
        const float dx = world.x - canvasOrigin.x, dy = world.y - canvasOrigin.y;
        px[i] = dx * canvasInverse[0] + dy * canvasInverse[1];
        py[i] = dx * canvasInverse[2] + dy * canvasInverse[3];
    }
    if (state.texture.kind == TextureKey::Kind::Texture && retainedTexture) {
        list->Retain(retainedTexture);
        retainedTexture.reset();
    }
    // The list hands back room for four vertices, which are filled at once, before any other call
    // to the list.
    Vertex* quad = list->AddQuad(state);
    for (int i = 0; i < 4; ++i) {
        Vertex& v = quad[i];
        v.x = sx[i], v.y = sy[i];
        v.u = us[i], v.v = vs[i];
        v.color = c;
        v.px = px[i], v.py = py[i];
    }
}

namespace {

// Fills the texture part of a draw state and the geometry's uv and sprite size.
void UseFrame(const FrameRef& frame, DrawState& state, ImageGeometry& g) {
    if (frame.texture) {
        state.texture = {TextureKey::Kind::Texture, frame.texture, 0};
        const float w = static_cast<float>(frame.texture->width()),
                    h = static_cast<float>(frame.texture->height());
        // Pixels become fractions of the texture: x = 64 and width 32 in a 256-pixel-wide texture
        // give u = 0.25 and a uv width of 0.125.
        g.uv = {frame.rect.x / w, frame.rect.y / h, frame.rect.width / w, frame.rect.height / h};
        g.spriteSize = {frame.rect.width, frame.rect.height};
        g.border = frame.border;
    } else if (frame.failed) {
        // The checker repeats at its own size (8-pixel squares) whatever the image's size.
        state.texture = {TextureKey::Kind::Placeholder, nullptr, 0};
        // One repeat covers 16 units, two squares each way, so a rectangle 160 wide shows 10
        // repeats.
        g.uv = {0, 0, g.rect.width / 16, g.rect.height / 16};
    }
}

// Colour tint of a graphic: a button's tint when it is that button's target graphic (the
// walk records the targets of the buttons it passes through).
Color ButtonTint(const Graphic* graphic, const DrawContext& ctx) {
    // The first match wins. Outer buttons are recorded before inner ones, so an outer button's
    // tint takes precedence on a shared target.
    for (const auto& [target, tint] : ctx.tints)
        if (target == graphic) return tint;
    return Color::white();
}

// Draws an image in its local rectangle. Simple images skip the mesh and go out as one quad; the
// other types are built into the shared scratch mesh.
void DrawImage(Image& image, RectTransform& rt, const Placement& place, DrawContext& ctx, Rect local) {
    DrawState state;
    ImageGeometry g;
    g.rect = local;
    g.pivot = rt.pivot;
    if (!image.sprite.empty()) UseFrame(FrameRefFor(image.sprite, &image, ctx.list), state, g);
    Color color = Multiply(image.color, ButtonTint(&image, ctx));
    // A failed sprite is drawn as a simple quad whatever the image's type, because the checker has
    // no border or sprite size to build from.
    const bool placeholder = state.texture.kind == TextureKey::Kind::Placeholder;
    ApplyMaterial(image.material.get(), state, color);
    const Image::Type type = placeholder ? Image::Type::Simple : image.type;
    if (type == Image::Type::Simple) {
        // One quad: straight to the draw list.
        const Rect r = g.rect;
        // These checks stand in for the mesh builder's on this path. A zero width or height is no
        // problem to report; it just draws nothing.
        if (!(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
              std::isfinite(r.height))) {
            WarnOnce(&image, "its rectangle is not finite");
        } else if (r.width < 0 || r.height < 0) {
            WarnOnce(&image, "its rectangle has a negative size");
        } else if (r.width > 0 && r.height > 0) {
            const bool fit = image.preserveAspect && g.spriteSize.x > 0 && !placeholder;
            // EmitClippedQuad uses the state's clip as it is, so the current mask has to be copied
            // in here.
            state.clip = ctx.clip;
            ctx.EmitClippedQuad(fit ? FitPreservingAspect(r, g.pivot, g.spriteSize) : r, g.uv, place, state,
                                ToColor32(color));
        }
        return;
    }
    LocalMesh& mesh = ctx.mesh;
    // The mesh is shared by all graphics and still holds the previous one's geometry.
    mesh.Clear();
    switch (type) {
        case Image::Type::Sliced:
            BuildSliced(g, image.fillCenter, mesh);
            break;
        case Image::Type::Tiled:
            BuildTiled(g, mesh);
            break;
        case Image::Type::Filled:
            BuildFilled(g, static_cast<FillMethod>(image.fillMethod), image.fillOrigin, image.fillClockwise,
                        image.fillAmount, image.preserveAspect, mesh);
            break;
        case Image::Type::Simple:
        default:
            BuildSimple(g, image.preserveAspect && g.spriteSize.x > 0 && !placeholder, mesh);
            break;
    }
    // An empty problem text is ignored by WarnOnce, so a mesh that was built without trouble logs
    // nothing.
    WarnOnce(&image, mesh.problem);
    ctx.Emit(mesh, place, state, color);
}

void DrawRawImage(RawImage& raw, const Placement& place, DrawContext& ctx, Rect local) {
    DrawState state;
    ImageGeometry g;
    g.rect = local;
    if (!raw.texture.empty()) UseFrame(FrameRefFor(raw.texture, &raw, ctx.list), state, g);
    // The uv rectangle is relative to the whole texture.
    const Rect uv = state.texture.kind == TextureKey::Kind::Placeholder ? Rect{0, 0, 1, 1} : raw.uvRect;
    // Nests one rectangle in the other: a base of x 0.5, width 0.5 with a uv rectangle of x 0,
    // width 0.5 gives x 0.5, width 0.25.
    g.uv = {g.uv.x + uv.x * g.uv.width, g.uv.y + uv.y * g.uv.height, uv.width * g.uv.width,
            uv.height * g.uv.height};
    Color color = Multiply(raw.color, ButtonTint(&raw, ctx));
    LocalMesh& mesh = ctx.mesh;
    mesh.Clear();
    BuildSimple(g, false, mesh);
    WarnOnce(&raw, mesh.problem);
    ctx.Emit(mesh, place, state, color);
}

void DrawText(Text& text, const Placement& place, DrawContext& ctx, Rect local) {
    const TextProvider& provider = CurrentTextProvider();
    if (!provider.layout) return;
    const Rect r = local;
    // Written as a negation so that NaN, which fails every comparison, is rejected along with
    // negative sizes.
    if (!(r.width >= 0 && r.height >= 0)) {
        WarnOnce(&text, "its rectangle has a negative or non-finite size");
        return;
    }
    const auto& quads = provider.layout(text, r.width, r.height);
    // Must come before quads.front() below, which needs at least one element.
    if (quads.empty()) return;
    // One state for the label, its page changed only where a glyph's differs (rewriting the
    // state per glyph and copying it into each call stalls on the copy).
    DrawState state;
    state.shader = ShaderKind::Coverage;
    state.clip = ctx.clip;
    state.texture = {TextureKey::Kind::GlyphPage, nullptr, quads.front().page};
    for (const GlyphQuad& q : quads) {
        if (q.page != state.texture.page) state.texture.page = q.page;
        // Glyph quads count from the rectangle's lower-left corner, so they are shifted by its
        // position, which depends on the pivot. Colours come from the provider's quads.
        ctx.EmitClippedQuad({r.x + q.x0, r.y + q.y0, q.x1 - q.x0, q.y1 - q.y0},
                            {q.u0, q.v0, q.u1 - q.u0, q.v1 - q.v0}, place, state,
                            Color32{q.r, q.g, q.b, q.a});
    }
}

// The caret of a focused input field, after the end of its text, blinking.
void DrawCaret(InputField& field, DrawContext& ctx) {
    if (!field.isFocused()) return;
    // Visible in the first half of each cycle: at rate 2 and time 1.3 the phase is 0.6 and the
    // caret is hidden. A rate of 0 or less keeps it on.
    if (field.caretBlinkRate > 0 && std::fmod(Time::unscaledTime() * field.caretBlinkRate, 1.0) >= 0.5)
        return;
    Text* label = field.textComponent.Get();
    // A field without a text component places its caret in its own rectangle.
    RectTransform* rt = label ? label->rectTransform() : field.gameObject()->rectTransform();
    if (!rt) return;
    Placement place;
    if (!Placement::Of(rt, place)) return;
    const Rect r = rt->rect();
    // Starts at the left edge, where the caret stays for empty text, and moves to the largest
    // right edge among the label's quads.
    float x = r.x;
    const TextProvider& provider = CurrentTextProvider();
    if (label && provider.layout && !field.text().empty()) {
        for (const GlyphQuad& q : provider.layout(*label, r.width, r.height))
            x = std::max(x, r.x + q.x1);
    }
    LocalMesh& mesh = ctx.mesh;
    mesh.Clear();
    // The caret is centred over 80% of the height: in a rectangle 30 high it runs from 3 to 27. It
    // is at least one unit wide.
    mesh.AddQuad(
        {x, r.y + r.height * 0.1f, static_cast<float>(std::max(1, field.caretWidth)), r.height * 0.8f},
        {0, 0, 1, 1});
    ctx.Emit(mesh, place, DrawState{}, field.caretColor);
}

// Sends a graphic to the function for its type. The exact types are tried first, then classes
// derived from them, and whatever remains goes to DrawPresenterGraphic.
void DrawGraphic(Graphic& graphic, const WalkNode& node, DrawContext& ctx) {
    if (!node.rect || std::find(ctx.hiddenPlaceholders.begin(), ctx.hiddenPlaceholders.end(), &graphic) !=
                          ctx.hiddenPlaceholders.end())
        return;
    if (!node.finite) {
        WarnOnce(&graphic, "its transform is not finite; not drawn");
        return;
    }
    const std::type_info& type = typeid(graphic);
    if (type == typeid(Image))
        return DrawImage(static_cast<Image&>(graphic), *node.rect, node.place, ctx, node.local);
    if (type == typeid(Text)) return DrawText(static_cast<Text&>(graphic), node.place, ctx, node.local);
    if (auto* image = dynamic_cast<Image*>(&graphic))
        return DrawImage(*image, *node.rect, node.place, ctx, node.local);
    if (auto* raw = dynamic_cast<RawImage*>(&graphic)) return DrawRawImage(*raw, node.place, ctx, node.local);
    if (auto* text = dynamic_cast<Text*>(&graphic)) return DrawText(*text, node.place, ctx, node.local);
    DrawPresenterGraphic(graphic, node.place, ctx);
}

// The screen rectangle of a mask when it is an axis-aligned rectangle that clips exactly
// (no sprite shape), else false: such masks use the scissor, the others the stencil.
bool RectangularMask(const Mask& mask, const WalkNode& node, const DrawContext& ctx, ClipState& out) {
    // Every false return comes before the first write to out, so Walk can fall back to the stencil
    // with its clip unchanged.
    if (!node.rect || !node.finite) return false;
    const auto* image = mask.gameObject()->GetComponent<Image>();
    // Only an enabled image with a sprite gives the mask a shape of its own; otherwise the
    // rectangle itself is the mask.
    if (image && image->enabled() && !image->sprite.empty()) return false;
    const Rect r = node.local;
    const Placement& p = node.place;
    const Vector3 corners[4] = {p.At(r.xMin(), r.yMin()), p.At(r.xMin(), r.yMax()), p.At(r.xMax(), r.yMax()),
                                p.At(r.xMax(), r.yMin())};
    Vector2 s[4];
    for (int i = 0; i < 4; ++i) {
        if (!Finite(corners[i])) return false;
        s[i] = ctx.pass->ToScreen(corners[i]);
    }
    const float eps = 0.01f;
    // Edges 0-1 and 2-3 must be vertical and 1-2 and 0-3 horizontal on screen, within a hundredth
    // of a pixel. A quarter turn fails this too and goes to the stencil.
    if (std::fabs(s[0].x - s[1].x) > eps || std::fabs(s[2].x - s[3].x) > eps ||
        std::fabs(s[1].y - s[2].y) > eps || std::fabs(s[0].y - s[3].y) > eps)
        return false;
    // Taking the minimum and maximum of opposite corners handles mirrored scales, where corner 0
    // is not the lower left.
    const float x0 = std::min(s[0].x, s[2].x), x1 = std::max(s[0].x, s[2].x);
    const float y0 = std::min(s[0].y, s[2].y), y1 = std::max(s[0].y, s[2].y);
    // Scissors work in whole pixels: edges at 10.4 and 20.6 become 10 and 21, a width of 11.
    int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
    int ix1 = static_cast<int>(std::lround(x1)), iy1 = static_cast<int>(std::lround(y1));
    // On entry out holds the enclosing clip, so a nested mask is cut down to the part inside its
    // parent's scissor.
    if (out.scissor) {
        ix0 = std::max(ix0, out.x), iy0 = std::max(iy0, out.y);
        ix1 = std::min(ix1, out.x + out.width), iy1 = std::min(iy1, out.y + out.height);
    }
    out.scissor = true;
    out.x = ix0, out.y = iy0;
    // Masks that do not overlap give a size of zero, which hides the content, rather than a
    // negative one.
    out.width = std::max(0, ix1 - ix0), out.height = std::max(0, iy1 - iy0);
    return true;
}

// A child's place from its parent's, top down: the same map as Transform::TransformPoint,
// without asking up the hierarchy for every object.
WalkNode ChildNode(const WalkNode& parent, Transform* t) {
    WalkNode node;
    node.rect = typeid(*t) == typeid(RectTransform) ? static_cast<RectTransform*>(t)
                                                    : dynamic_cast<RectTransform*>(t);
    Vector3 local;
    // Between two rect transforms, size and position follow from the parent's rectangle. Otherwise
    // the transform's own position is used as it is.
    if (node.rect && parent.rect) {
        node.local = node.rect->RectIn(parent.local);
        local = node.rect->LocalPositionIn(parent.local);
    } else {
        if (node.rect) node.local = node.rect->rect();
        local = t->localPosition();
    }
    const Vector3 scale = t->localScale();
    // Only the z angle enters the placement; with no rotation the sine and cosine calls are
    // skipped.
    const float degrees = t->localEulerAngles().z;
    float c = 1, s = 0;
    if (degrees != 0) {
        const float r = degrees * 3.14159265358979f / 180.0f;
        c = std::cos(r), s = std::sin(r);
    }
    const Placement& p = parent.place;
    node.place.origin = p.origin + p.ex * local.x + p.ey * local.y + p.ez * local.z;
    // The child's axes are the parent's, rotated and scaled. For 90 degrees and a scale of 2, ex
    // becomes twice the parent's ey and ey minus twice the parent's ex.
    node.place.ex = p.ex * (c * scale.x) + p.ey * (s * scale.x);
    node.place.ey = p.ex * (-s * scale.y) + p.ey * (c * scale.y);
    node.place.ez = p.ez * scale.z;
    // Inherited downwards: below a non-finite parent nothing counts as finite, and DrawGraphic
    // leaves it out with a warning.
    node.finite = parent.finite && Finite(node.place.origin) && Finite(node.place.ex) &&
                  Finite(node.place.ey) && std::isfinite(node.local.x) && std::isfinite(node.local.y) &&
                  std::isfinite(node.local.width) && std::isfinite(node.local.height);
    return node;
}

// Draws an object, then its children, then its caret, so children cover their parent. groupRoot is
// true only for the canvas DrawItems starts from, which lets an overriding canvas draw itself
// instead of returning.
void Walk(GameObject* go, const WalkNode& node, DrawContext& ctx, bool groupRoot) {
    if (!go->activeInHierarchy()) return;
    // One pass over the components.
    Mask* mask = nullptr;
    InputField* field = nullptr;
    Button* button = nullptr;
    // Holds up to four enabled graphics per object, in component order; further ones are not
    // collected.
    Graphic* graphics[4];
    int graphicCount = 0;
    const Transform* own = go->transform();
    for (const auto& component : go->components()) {
        Component* c = component.get();
        if (c == own) continue;
        // The common exact types first: a type_info comparison is cheaper than dynamic_cast.
        const std::type_info& type = typeid(*c);
        if (type == typeid(Image) || type == typeid(Text) || type == typeid(RawImage)) {
            auto* g = static_cast<Graphic*>(c);
            if (g->enabled() && graphicCount < 4) graphics[graphicCount++] = g;
            continue;
        }
        if (auto* g = dynamic_cast<Graphic*>(c)) {
            if (g->enabled() && graphicCount < 4) graphics[graphicCount++] = g;
        } else if (auto* m = dynamic_cast<Mask*>(c)) {
            if (m->MaskEnabled() && !mask) mask = m;
        } else if (auto* canvas = dynamic_cast<Canvas*>(c)) {
            // BuildFrame queued this canvas as an item of its own, so going on would draw its
            // subtree twice. Nothing has been pushed to the context yet, so there is nothing to
            // undo.
            if (!groupRoot && canvas->enabled() && canvas->overrideSorting) return;  // sorts on its own
        } else if (auto* f = dynamic_cast<InputField*>(c)) {
            if (f->isActiveAndEnabled()) field = f;
        } else if (auto* b = dynamic_cast<Button*>(c)) {
            if (b->isActiveAndEnabled() && b->transition == Button::Transition::ColorTint) button = b;
        }
    }
    // The sizes on entry are restored at the end, so tints and hidden placeholders apply to this
    // object and its descendants only.
    const size_t tintsBefore = ctx.tints.size(), hiddenBefore = ctx.hiddenPlaceholders.size();
    if (button) {
        // Without an explicit target the button tints the first graphic on its own object.
        const Graphic* target = button->targetGraphic.Get() ? button->targetGraphic.Get()
                                                            : (graphicCount > 0 ? graphics[0] : nullptr);
        if (target) ctx.tints.emplace_back(target, button->CurrentTint());
    }
    // The placeholder is usually visited later in the walk, so it is noted here and DrawGraphic
    // leaves it out while the field has text.
    if (field && field->placeholder.Get() && !field->text().empty())
        ctx.hiddenPlaceholders.push_back(field->placeholder.Get());
    // The clip state is copied only where a mask changes it: most objects have none, and
    // copying the struct field by field and back costs more than the rest of their visit.
    ClipState outer;
    bool clipped = false, stencilMask = false;
    ClipState inner;
    if (mask) {
        outer = ctx.clip;
        inner = outer;
        clipped = true;
    }
    if (mask && RectangularMask(*mask, node, ctx, inner)) {
        // Drawn before the new clip is installed, so the mask's own graphic is clipped only by the
        // enclosing masks.
        if (mask->showMaskGraphic)
            for (int i = 0; i < graphicCount; ++i)
                DrawGraphic(*graphics[i], node, ctx);
        ctx.clip = inner;
    } else if (mask && graphicCount > 0) {
        // Stencil: the mask graphic raises the stencil where it covers (drawn when shown).
        stencilMask = true;
        // The mask is written with the depth outside it and its children are drawn with the depth
        // inside: an outermost mask writes with 0 and its children use 1, a mask nested in it
        // writes with 1 and its children use 2.
        ctx.clip.stencilOp = ClipState::StencilOp::Increment;
        ctx.clip.stencilRef = ctx.stencilDepth;
        ctx.clip.colorWrite = mask->showMaskGraphic;
        for (int i = 0; i < graphicCount; ++i)
            DrawGraphic(*graphics[i], node, ctx);
        ++ctx.stencilDepth;
        // Going back to the outer clip also ends the increment and turns colour writes on again
        // before the children are drawn.
        ctx.clip = outer;
        ctx.clip.stencilRef = ctx.stencilDepth;
    } else {
        for (int i = 0; i < graphicCount; ++i)
            DrawGraphic(*graphics[i], node, ctx);
        if (mask) ctx.clip = outer;
    }
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* child = t->GetChild(i);
        if (child->gameObject()->activeInHierarchy())
            Walk(child->gameObject(), ChildNode(node, child), ctx, false);
    }
    // After the children, so the caret lies over the label, yet before the mask is undone, so it
    // is still clipped.
    if (field) DrawCaret(*field, ctx);
    // Draws the same graphics again, without colour, to take the stencil back down. Siblings
    // visited later then find the outer depth, as if the mask had not been there.
    if (stencilMask) {
        ctx.clip = outer;
        ctx.clip.stencilOp = ClipState::StencilOp::Decrement;
        ctx.clip.stencilRef = ctx.stencilDepth;
        ctx.clip.colorWrite = false;
        for (int i = 0; i < graphicCount; ++i)
            DrawGraphic(*graphics[i], node, ctx);
        --ctx.stencilDepth;
    }
    // Has to follow the second mask drawing, which must see the same hidden placeholders as the
    // first to cover the same area.
    ctx.tints.resize(tintsBefore);
    ctx.hiddenPlaceholders.resize(hiddenBefore);
    if (clipped) ctx.clip = outer;
}

// Prepares the inverse that Emit and EmitClippedQuad use to turn world positions into root canvas
// units. With axes scaled by 2 the determinant is 4 and the diagonal 0.5, so a world offset of 100
// becomes 50.
void SetCanvasSpace(Canvas* canvas, DrawContext& ctx) {
    Placement place;
    const Canvas* root = canvas->rootCanvas();
    if (!Placement::Of(root->transform(), place)) return;
    const float det = place.ex.x * place.ey.y - place.ey.x * place.ex.y;
    // Axes that are parallel or of zero length have no inverse, and dividing by the determinant
    // would give non-finite values.
    if (std::fabs(det) < 1e-12f) return;
    ctx.canvasOrigin = place.origin.xy();
    ctx.canvasInverse[0] = place.ey.y / det;
    ctx.canvasInverse[1] = -place.ey.x / det;
    ctx.canvasInverse[2] = -place.ex.y / det;
    ctx.canvasInverse[3] = place.ex.x / det;
}

void DrawItems(std::vector<SortItem>& items, DrawContext& ctx) {
    // The sequence breaks every tie, so a plain sort gives the stable order (and, unlike
    // stable_sort, needs no buffer each frame).
    std::sort(items.begin(), items.end(), [](const SortItem& a, const SortItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.sequence < b.sequence;
    });
    for (const SortItem& item : items) {
        // Masks do not reach across items: each starts unclipped and at stencil depth 0.
        ctx.clip = {};
        ctx.stencilDepth = 0;
        if (item.canvas) {
            SetCanvasSpace(item.canvas, ctx);
            WalkNode node;
            Transform* t = item.canvas->transform();
            node.rect = dynamic_cast<RectTransform*>(t);
            if (node.rect) node.local = node.rect->rect();
            // The starting canvas asks its transform for the full world placement; everything
            // below is derived step by step by ChildNode.
            node.finite = Placement::Of(t, node.place);
            Walk(item.canvas->gameObject(), node, ctx, true);
        } else if (item.renderer) {
            DrawRenderer(*item.renderer, ctx);
        }
    }
}

}  // namespace

namespace {

// The immediate-mode GUI's labels of the last GUI stage (FPSDisplay's among them), on top of
// everything, through the text provider: GUI coordinates are pixels from the top left.
void DrawGuiLabels(DrawContext& ctx, int height) {
    // Expects the overlay pass to be current, so that the placements built here are taken directly
    // as pixels.
    const TextProvider& provider = CurrentTextProvider();
    const auto& labels = GUI::Labels();
    if (!provider.layout || labels.empty()) return;
    auto& detached = s_state.Get().guiLabels;
    // Grows to the largest number of labels seen and does not shrink, so slot i keeps the same
    // Text object from frame to frame.
    while (detached.size() < labels.size())
        detached.push_back(std::make_shared<Text>());
    ctx.clip = {};
    ctx.stencilDepth = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        const OverlayLabel& label = labels[i];
        Text& text = *detached[i];
        text.text = label.text;
        text.fontSize = label.fontSize > 0 ? label.fontSize : 14;
        text.alignment = label.alignment;
        text.color = label.color;
        const Rect r = label.position;
        // The negated test also rejects a NaN size; a skipped label leaves the other slots where
        // they are.
        if (!(r.width > 0 && r.height > 0) || !std::isfinite(r.x) || !std::isfinite(r.y)) continue;
        Placement place;
        // Flips y from top-down to bottom-up and moves to the lower edge: on a screen 600 high, a
        // label at y = 10 with height 20 starts at 570.
        place.origin = {r.x, static_cast<float>(height) - r.y - r.height, 0};
        DrawText(text, place, ctx, {0, 0, r.width, r.height});
    }
}

}  // namespace

// The order of the names is the drawing order. The list is never left empty; without names it
// holds just Default.
void UiDrawer::SetSortingLayers(std::vector<std::string> names) {
    if (names.empty()) names.emplace_back("Default");
    s_state.Get().layers = std::move(names);
}

int UiDrawer::SortingLayerIndex(const std::string& name) {
    const auto& layers = s_state.Get().layers;
    auto it = std::find(layers.begin(), layers.end(), name);
    // An unknown name sorts with Default, or with index 0 when the list has no Default either.
    if (it == layers.end()) it = std::find(layers.begin(), layers.end(), "Default");
    return it == layers.end() ? 0 : static_cast<int>(it - layers.begin());
}

void UiDrawer::BuildFrame(DrawList& out, int width, int height) {
    out.Clear();
    auto& state = s_state.Get();
    // Advanced before any look-up, so usedAt marks from the previous frame no longer match and
    // each texture is retained anew by the cleared list.
    ++state.frame;
    // The three containers go together: an index left in slots or memo would point past the
    // emptied frames.
    if (state.spriteGeneration != SpriteSourceGeneration()) {
        state.frames.clear();
        state.slots.clear();
        state.memo.clear();
        state.spriteGeneration = SpriteSourceGeneration();
    }
    state.memoCursor = 0;
    // The context's scratch vectors keep their storage from frame to frame; the rest starts anew.
    DrawContext& ctx = state.context;
    ctx.Reset(out);
    std::vector<Camera*>& cameras = state.cameras;
    std::vector<Canvas*>& canvases = state.canvases;
    std::vector<Renderer*>& renderers = state.renderers;
    cameras.clear();
    canvases.clear();
    renderers.clear();
    // One pass over every component; the common UI types are skipped by their exact type.
    for (GameObject* go : Detail::AllGameObjects()) {
        if (!go->activeInHierarchy()) continue;
        for (const auto& component : go->components()) {
            Component* c = component.get();
            const std::type_info& type = typeid(*c);
            if (type == typeid(RectTransform) || type == typeid(Image) || type == typeid(Text) ||
                type == typeid(RawImage) || type == typeid(Transform))
                continue;
            if (auto* camera = dynamic_cast<Camera*>(c)) {
                if (camera->enabled()) cameras.push_back(camera);
            } else if (auto* canvas = dynamic_cast<Canvas*>(c)) {
                // A nested canvas that does not override sorting is left out, because Walk draws
                // it as part of its parent.
                if (canvas->enabled() && (canvas->isRootCanvas() || canvas->overrideSorting))
                    canvases.push_back(canvas);
            } else if (auto* renderer = dynamic_cast<Renderer*>(c)) {
                if (renderer->isVisible()) renderers.push_back(renderer);
            }
        }
    }
    // Cameras of lower depth draw first and higher ones over them; equal depths keep the order in
    // which they were gathered.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    // With no camera to clear the target, the overlay still starts from black.
    if (cameras.empty()) out.AddClear(true, true, Color::black());
    for (Camera* camera : cameras) {
        DrawPass pass{camera, width, height};
        ctx.pass = &pass;
        switch (camera->clearFlags) {
            // A skybox camera clears to its background colour, just like a solid one.
            case Camera::ClearFlags::Skybox:
            case Camera::ClearFlags::SolidColor:
                out.AddClear(true, true, camera->backgroundColor);
                break;
            case Camera::ClearFlags::Depth:
                // Leaves the colour of earlier cameras in place, so this one draws on top of their
                // picture.
                out.AddClear(false, true, {});
                break;
            case Camera::ClearFlags::Nothing:
                break;
        }
        std::vector<SortItem>& items = state.items;
        items.clear();
        for (Canvas* canvas : canvases) {
            const Canvas* root = canvas->rootCanvas();
            // Overlay canvases wait for the final pass; the others appear only in the camera they
            // are assigned to.
            if (root->renderMode == RenderMode::ScreenSpaceOverlay || canvas->eventCamera() != camera)
                continue;
            // The mask keeps the shift within 0 to 31; layer 5 tests the bit worth 32.
            if (!(camera->cullingMask & (1 << (canvas->gameObject()->layer & 31)))) continue;
            // The current size serves as the sequence number. Canvases are queued before
            // renderers, so on equal layer and order they are drawn first.
            items.push_back({SortingLayerIndex(canvas->sortingLayerName), canvas->sortingOrder, items.size(),
                             canvas, nullptr});
        }
        for (Renderer* renderer : renderers) {
            if (!(camera->cullingMask & (1 << (renderer->gameObject()->layer & 31)))) continue;
            const Canvas* canvas = renderer->gameObject()->GetComponentInParent<Canvas>();
            // A renderer inside an overlay canvas is drawn with that canvas's pass below, not by
            // the cameras.
            if (canvas && canvas->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) continue;
            items.push_back({SortingLayerIndex(renderer->sortingLayerName), renderer->sortingOrder,
                             items.size(), nullptr, renderer});
        }
        DrawItems(items, ctx);
    }
    // A null camera makes ToScreen return world coordinates unchanged. This pass comes last, so
    // overlays cover what the cameras drew.
    DrawPass overlay{nullptr, width, height};
    ctx.pass = &overlay;
    std::vector<SortItem>& items = state.items;
    items.clear();
    for (Canvas* canvas : canvases)
        if (canvas->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay)
            items.push_back({SortingLayerIndex(canvas->sortingLayerName),
                             canvas->sortingCanvas()->sortingOrder, items.size(), canvas, nullptr});
    // Takes the renderers the camera loop left out for their overlay canvas; no camera is
    // involved, so no culling mask applies.
    for (Renderer* renderer : renderers) {
        const Canvas* canvas = renderer->gameObject()->GetComponentInParent<Canvas>();
        if (canvas && canvas->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay)
            items.push_back({SortingLayerIndex(renderer->sortingLayerName), renderer->sortingOrder,
                             items.size(), nullptr, renderer});
    }
    DrawItems(items, ctx);
    DrawGuiLabels(ctx, height);
    ctx.retainedTexture.reset();  // the list holds what the frame draws
    // The context outlives this call, while the pass is a local and the list belongs to the
    // caller, so neither pointer may remain.
    ctx.pass = nullptr;
    ctx.list = nullptr;
}

}  // namespace Engine::Render
