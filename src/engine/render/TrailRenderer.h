#pragma once
// TrailRenderer: a trail left behind a moving object. While `emitting`, the renderer records
// the object's world position each drawn frame (a new point once it moved minVertexDistance),
// and a point lasts `time` seconds of game time; Clear() drops the points recorded so far. The
// trail is drawn as a strip through its points, startWidth wide at the object and endWidth at
// the oldest point, coloured from startColor to endColor (× the material's colour).
// Documents add {"time": 0.5, "emitting": true, "startWidth": 1, "endWidth": 0,
// "startColor": [...], "endColor": [...], "minVertexDistance": 0.1, "texture": ""} to the
// Renderer fields. Main thread only.
#include <deque>
#include <string>

#include "engine/Math.h"
#include "engine/render/Renderer.h"

namespace Engine {

class TrailRenderer final : public Renderer {
public:
    struct Point {
        Vector3 position;
        double time = 0;
    };
    float time = 5;
    bool emitting = true;
    float startWidth = 1;
    float endWidth = 0;
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;
    std::string texture;

    void Clear() {
        ++m_clearCount;
        m_points.clear();
    }
    int clearCount() const { return m_clearCount; }
    // Records the current position at game time `now` and drops points older than `time`.
    void Sample(Vector3 position, double now);
    const std::deque<Point>& points() const { return m_points; }

    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    int m_clearCount = 0;
    std::deque<Point> m_points;  // oldest first
};

}  // namespace Engine
