#pragma once
// TrailRenderer: a trail left behind a moving object. Headless, the trail is its settings and
// whether it records points: `emitting`, `time` (seconds a point lasts) and Clear(), which
// drops the points recorded so far. Documents add {"time": 0.5, "emitting": true} to the
// Renderer fields. Main thread only.
#include "engine/render/Renderer.h"

namespace Engine {

class TrailRenderer final : public Renderer {
public:
    float time = 5;
    bool emitting = true;
    void Clear() { ++m_clearCount; }
    int clearCount() const { return m_clearCount; }

    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    int m_clearCount = 0;
};

}  // namespace Engine
