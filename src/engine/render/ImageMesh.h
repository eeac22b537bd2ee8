#pragma once
// ImageMesh: the geometry of one UI image in its rectangle's local space, before it is placed
// on screen: simple, nine-patch sliced, tiled, filled (horizontal, vertical, radial 90/180/360)
// and preserve-aspect, as Image's fields say. Pure functions, no GL, no scene: the table tests
// check them directly.
//
// Bad values never produce NaN or a runaway mesh: a border wider than the rectangle is scaled
// down to fit, a negative or non-finite size draws nothing, tiles past MAX_TILES are not drawn;
// each such case sets the matching `problem` text for the caller to log once per object.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Engine::Render {

struct LocalMesh {
    std::vector<Vector2> positions;
    std::vector<Vector2> uvs;
    std::vector<std::uint16_t> indices;
    std::string problem;  // empty, or what was clamped or skipped

    void AddQuad(Rect position, Rect uv);
    void Clear();
};

enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

struct ImageGeometry {
    Rect rect;  // the rectangle, local space
    Vector2 pivot{0.5f, 0.5f};
    Rect uv{0, 0, 1, 1};  // the sprite's part of its texture, 0..1
    Vector2 spriteSize;   // sprite size in pixels (0 for a plain rectangle)
    Vector4 border;       // pixels: left, bottom, right, top
    float pixelsPerUnit = 1;
};

constexpr int MAX_TILES = 4096;

void BuildSimple(const ImageGeometry& g, bool preserveAspect, LocalMesh& out);
void BuildSliced(const ImageGeometry& g, bool fillCenter, LocalMesh& out);
void BuildTiled(const ImageGeometry& g, LocalMesh& out);
// origin: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 0 bottom left,
// 1 top left, 2 top right, 3 bottom right; Radial180 0 bottom, 1 left, 2 top, 3 right;
// Radial360 0 bottom, 1 right, 2 top, 3 left.
void BuildFilled(const ImageGeometry& g, FillMethod method, int origin, bool clockwise, float amount,
                 bool preserveAspect, LocalMesh& out);

// The rectangle of a sprite fitted into rect, keeping its aspect, aligned by the pivot.
Rect FitPreservingAspect(Rect rect, Vector2 pivot, Vector2 spriteSize);

}  // namespace Engine::Render
