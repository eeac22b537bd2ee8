/*
 * Turns a rectangle, a uv rectangle and a fill or border setting into indexed triangles. Each
 * Build function first asks Drawable whether there is anything to draw, then appends to the mesh
 * through AddQuad or, for radial fills, RadialFan. Positions and uvs grow in step, so one index
 * serves both. Nothing here empties the mesh or its problem text on entry, so a caller that reuses
 * a mesh calls LocalMesh::Clear between images.
 */
#include "engine/render/ImageMesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Engine::Render {
namespace {

bool Finite(Rect r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Whether a rectangle can be drawn; sets the problem text when it cannot.
bool Drawable(Rect r, LocalMesh& out) {
    if (!Finite(r)) {
        out.problem = "its rectangle is not finite";
        return false;
    }
    if (r.width < 0 || r.height < 0) {
        out.problem = "its rectangle has a negative size";
        return false;
    }
    // An empty rectangle is an ordinary case: nothing is drawn and no problem is reported.
    return r.width > 0 && r.height > 0;
}

Vector2 Lerp2(Rect r, float tx, float ty) {
    return {r.x + r.width * tx, r.y + r.height * ty};
}

// Texture coordinates of a point of the rectangle (bilinear over the uv rectangle).
Vector2 UvAt(const ImageGeometry& g, Rect rect, Vector2 p) {
    const float tx = rect.width > 0 ? (p.x - rect.x) / rect.width : 0;
    const float ty = rect.height > 0 ? (p.y - rect.y) / rect.height : 0;
    return Lerp2(g.uv, tx, ty);
}

// Where a ray from c at angle a (radians, 0 = +x, counter-clockwise) leaves the rectangle.
Vector2 RayExit(Rect r, Vector2 c, float a) {
    const float dx = std::cos(a), dy = std::sin(a);
    float t = INFINITY;
    // An axis the ray barely moves along is ignored. In float, cos(π/2) is about -4e-8, not 0;
    // from a centre on the left side, that tiny dx would give t = 0 and collapse the upward ray
    // onto the centre.
    constexpr float eps = 1e-6f;
    if (dx > eps) t = std::min(t, (r.xMax() - c.x) / dx);
    if (dx < -eps) t = std::min(t, (r.xMin() - c.x) / dx);
    if (dy > eps) t = std::min(t, (r.yMax() - c.y) / dy);
    if (dy < -eps) t = std::min(t, (r.yMin() - c.y) / dy);
    // With no side ahead of the ray, the point falls back to the centre instead of becoming
    // infinite.
    if (!std::isfinite(t) || t < 0) t = 0;
    return {c.x + dx * t, c.y + dy * t};
}

// Builds a triangle fan from the centre to the rectangle's outline. The outline points are the
// start angle, each corner strictly inside the sweep, and the end angle; a positive sweep runs
// counter-clockwise. The centre may lie on a side or a corner, as the 180 and 90 degree fills
// need.
void RadialFan(const ImageGeometry& g, Rect rect, Vector2 centre, float start, float sweep, LocalMesh& out) {
    if (std::fabs(sweep) < 1e-6f) return;
    // Boundary points every few degrees plus the corners keep the fan exact on the rectangle:
    // the segments run straight along each side between consecutive points.
    std::vector<float> angles{start};
    const float corners[4] = {std::atan2(rect.yMin() - centre.y, rect.xMin() - centre.x),
                              std::atan2(rect.yMax() - centre.y, rect.xMin() - centre.x),
                              std::atan2(rect.yMax() - centre.y, rect.xMax() - centre.x),
                              std::atan2(rect.yMin() - centre.y, rect.xMax() - centre.x)};
    const float twoPi = 2 * std::numbers::pi_v<float>;
    for (float corner : corners) {
        // The corner's angle as an offset along the sweep direction, in [0, 2π).
        float offset = sweep > 0 ? corner - start : start - corner;
        // The inner fmod can be negative, so a full turn is added and the result wrapped again:
        // start π and corner -3π/4 give -7π/4, which becomes π/4.
        offset = std::fmod(std::fmod(offset, twoPi) + twoPi, twoPi);
        // Corners at either end of the sweep are left out, because the start and end angles
        // already give those points and a repeat would add an empty triangle.
        if (offset > 1e-5f && offset < std::fabs(sweep) - 1e-5f)
            angles.push_back(sweep > 0 ? start + offset : start - offset);
    }
    // The corners were found in array order, but the fan needs them in sweep order; the start
    // stays first and the end is appended afterwards.
    std::sort(angles.begin() + 1, angles.end(),
              [sweep](float a, float b) { return sweep > 0 ? a < b : a > b; });
    angles.push_back(start + sweep);
    const auto base = static_cast<std::uint16_t>(out.positions.size());
    out.positions.push_back(centre);
    out.uvs.push_back(UvAt(g, rect, centre));
    for (float a : angles) {
        const Vector2 p = RayExit(rect, centre, a);
        out.positions.push_back(p);
        out.uvs.push_back(UvAt(g, rect, p));
    }
    // Vertex 0 is the centre, so n angles give n - 1 triangles. A full Radial90 on a square has
    // the angles 0, π/4 and π/2, hence triangles 0, 1, 2 and 0, 2, 3.
    for (size_t i = 1; i + 1 < angles.size() + 1; ++i) {
        out.indices.push_back(base);
        out.indices.push_back(static_cast<std::uint16_t>(base + i));
        out.indices.push_back(static_cast<std::uint16_t>(base + i + 1));
    }
}

}  // namespace

void LocalMesh::AddQuad(Rect p, Rect uv) {
    // Indices are 16-bit, so a mesh must stay within 65536 vertices; MAX_TILES quads use 16384 of
    // them.
    const auto base = static_cast<std::uint16_t>(positions.size());
    positions.insert(
        positions.end(),
        {{p.xMin(), p.yMin()}, {p.xMin(), p.yMax()}, {p.xMax(), p.yMax()}, {p.xMax(), p.yMin()}});
    uvs.insert(
        uvs.end(),
        {{uv.xMin(), uv.yMin()}, {uv.xMin(), uv.yMax()}, {uv.xMax(), uv.yMax()}, {uv.xMax(), uv.yMin()}});
    for (int i : {0, 1, 2, 0, 2, 3})
        indices.push_back(static_cast<std::uint16_t>(base + i));
}

void LocalMesh::Clear() {
    positions.clear();
    uvs.clear();
    indices.clear();
    problem.clear();
}

Rect FitPreservingAspect(Rect rect, Vector2 pivot, Vector2 spriteSize) {
    if (spriteSize.x <= 0 || spriteSize.y <= 0 || rect.width <= 0 || rect.height <= 0) return rect;
    const float spriteAspect = spriteSize.x / spriteSize.y;
    const float rectAspect = rect.width / rect.height;
    Rect fitted = rect;
    // The sprite is relatively wider than the rectangle, so the width is kept and the height
    // shrinks. A 200×100 sprite in a 100×100 rectangle becomes 50 high, and a pivot y of 0.5 moves
    // it up by 25.
    if (spriteAspect > rectAspect) {
        fitted.height = rect.width / spriteAspect;
        fitted.y += (rect.height - fitted.height) * pivot.y;
    } else {
        fitted.width = rect.height * spriteAspect;
        fitted.x += (rect.width - fitted.width) * pivot.x;
    }
    return fitted;
}

void BuildSimple(const ImageGeometry& g, bool preserveAspect, LocalMesh& out) {
    if (!Drawable(g.rect, out)) return;
    out.AddQuad(preserveAspect ? FitPreservingAspect(g.rect, g.pivot, g.spriteSize) : g.rect, g.uv);
}

void BuildSliced(const ImageGeometry& g, bool fillCenter, LocalMesh& out) {
    if (!Drawable(g.rect, out)) return;
    const Vector4 b = g.border;
    if (!(b.x > 0 || b.y > 0 || b.z > 0 || b.w > 0) || g.spriteSize.x <= 0 || g.spriteSize.y <= 0) {
        BuildSimple(g, false, out);
        return;
    }
    // Borders in local units; scaled down together when they do not fit the rectangle.
    float left = b.x / g.pixelsPerUnit, bottom = b.y / g.pixelsPerUnit;
    float right = b.z / g.pixelsPerUnit, top = b.w / g.pixelsPerUnit;
    // Both sides shrink by the same factor, so their proportion holds: borders of 15 and 5 in a
    // width of 10 become 7.5 and 2.5, leaving no middle column.
    if (left + right > g.rect.width && left + right > 0) {
        const float s = g.rect.width / (left + right);
        left *= s, right *= s;
        out.problem = "its nine-patch border is wider than its rectangle";
    }
    if (bottom + top > g.rect.height && bottom + top > 0) {
        const float s = g.rect.height / (bottom + top);
        bottom *= s, top *= s;
        out.problem = "its nine-patch border is taller than its rectangle";
    }
    const Rect& r = g.rect;
    const float xs[4] = {r.xMin(), r.xMin() + left, r.xMax() - right, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bottom, r.yMax() - top, r.yMax()};
    // The uv cuts come from the unscaled pixel borders, so a border that was shrunk to fit still
    // shows its whole part of the sprite, only smaller.
    const float us[4] = {g.uv.xMin(), g.uv.xMin() + g.uv.width * (b.x / g.spriteSize.x),
                         g.uv.xMax() - g.uv.width * (b.z / g.spriteSize.x), g.uv.xMax()};
    const float vs[4] = {g.uv.yMin(), g.uv.yMin() + g.uv.height * (b.y / g.spriteSize.y),
                         g.uv.yMax() - g.uv.height * (b.w / g.spriteSize.y), g.uv.yMax()};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1 && !fillCenter) continue;
            const Rect p{xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]};
            // A border of zero or a middle squeezed to nothing leaves an empty cell, which is
            // skipped.
            if (p.width <= 0 || p.height <= 0) continue;
            out.AddQuad(p, {us[x], vs[y], us[x + 1] - us[x], vs[y + 1] - vs[y]});
        }
}

void BuildTiled(const ImageGeometry& g, LocalMesh& out) {
    if (!Drawable(g.rect, out)) return;
    const float tileW = g.spriteSize.x / g.pixelsPerUnit, tileH = g.spriteSize.y / g.pixelsPerUnit;
    if (tileW <= 0 || tileH <= 0) {
        BuildSimple(g, false, out);
        return;
    }
    // The count is kept in double because a tiny tile in a large rectangle could exceed the range
    // of int.
    const double countX = std::ceil(g.rect.width / tileW), countY = std::ceil(g.rect.height / tileH);
    if (countX * countY > MAX_TILES) {
        out.problem = "it needs more than 4096 tiles; the tiles past that are not drawn";
    }
    int drawn = 0;
    // Tiles start at the lower-left corner; the last row and column are cut, with their uvs.
    for (float y = g.rect.yMin(); y < g.rect.yMax() - 1e-4f && drawn < MAX_TILES; y += tileH) {
        const float h = std::min(tileH, g.rect.yMax() - y);
        for (float x = g.rect.xMin(); x < g.rect.xMax() - 1e-4f && drawn < MAX_TILES; x += tileW, ++drawn) {
            const float w = std::min(tileW, g.rect.xMax() - x);
            // For a width of 10 and tiles of 4, the columns are 4, 4 and 2 wide, and the last one
            // takes half of the uv width.
            out.AddQuad({x, y, w, h}, {g.uv.x, g.uv.y, g.uv.width * (w / tileW), g.uv.height * (h / tileH)});
        }
    }
}

void BuildFilled(const ImageGeometry& g, FillMethod method, int origin, bool clockwise, float amount,
                 bool preserveAspect, LocalMesh& out) {
    if (!Drawable(g.rect, out)) return;
    // This is tested before clamping, so that infinity is reported instead of passing as a full
    // image.
    if (!std::isfinite(amount)) {
        out.problem = "its fill amount is not finite";
        return;
    }
    amount = Mathf::Clamp01(amount);
    if (amount <= 0) return;
    // Fitting comes before filling, so the amount is a share of the visible sprite, not of the
    // surrounding rectangle.
    const Rect r = preserveAspect ? FitPreservingAspect(g.rect, g.pivot, g.spriteSize) : g.rect;
    const float pi = std::numbers::pi_v<float>;
    switch (method) {
        case FillMethod::Horizontal: {
            const float w = r.width * amount;
            const Rect p = origin == 1 ? Rect{r.xMax() - w, r.y, w, r.height} : Rect{r.x, r.y, w, r.height};
            // The uvs are cut with the quad, so the image is revealed, not squeezed: width 100,
            // origin 1 and amount 0.25 give x from 75 to 100 and, over a full uv range, u from
            // 0.75 to 1.
            out.AddQuad(p, {UvAt(g, r, {p.xMin(), 0}).x, g.uv.y, g.uv.width * amount, g.uv.height});
            return;
        }
        case FillMethod::Vertical: {
            const float h = r.height * amount;
            const Rect p = origin == 1 ? Rect{r.x, r.yMax() - h, r.width, h} : Rect{r.x, r.y, r.width, h};
            out.AddQuad(p, {g.uv.x, UvAt(g, r, {0, p.yMin()}).y, g.uv.width, g.uv.height * amount});
            return;
        }
        case FillMethod::Radial90: {
            // Each pair holds the angles of the two sides meeting at that corner, in
            // counter-clockwise order; the centres below use the same origin order, so the two
            // tables must change together.
            static const float starts[4][2] = {{0, pi / 2}, {-pi / 2, 0}, {pi, -pi / 2}, {pi / 2, pi}};
            const Vector2 centres[4] = {
                {r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
            const int o = std::clamp(origin, 0, 3);
            // Counter-clockwise from the first edge, clockwise from the second.
            const float start = clockwise ? starts[o][1] : starts[o][0];
            // The amount is a share of the angle, not of the area.
            RadialFan(g, r, centres[o], start, (clockwise ? -1.f : 1.f) * amount * pi / 2, out);
            return;
        }
        case FillMethod::Radial180: {
            const Vector2 centres[4] = {{r.center().x, r.yMin()},
                                        {r.xMin(), r.center().y},
                                        {r.center().x, r.yMax()},
                                        {r.xMax(), r.center().y}};
            const float ccwStart[4] = {0, -pi / 2, pi, pi / 2};
            const int o = std::clamp(origin, 0, 3);
            // A clockwise fill starts at the other end of the same half turn: from the bottom,
            // counter-clockwise runs from 0 to π and clockwise from π to 0.
            const float start = clockwise ? ccwStart[o] + pi : ccwStart[o];
            RadialFan(g, r, centres[o], start, (clockwise ? -1.f : 1.f) * amount * pi, out);
            return;
        }
        case FillMethod::Radial360: {
            const float starts[4] = {-pi / 2, 0, pi / 2, pi};  // bottom, right, top, left
            const float start = starts[std::clamp(origin, 0, 3)];
            // With origin 0, clockwise and amount 0.25, the sweep goes from -π/2 to -π and fills
            // the lower-left quarter.
            RadialFan(g, r, r.center(), start, (clockwise ? -1.f : 1.f) * amount * 2 * pi, out);
            return;
        }
    }
}

}  // namespace Engine::Render
