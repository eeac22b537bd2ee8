/*
 * Keeps a trail's recent positions as a queue ordered by time and loads its settings on top of the
 * base renderer's.
 */
#include "engine/render/TrailRenderer.h"

#include <cmath>

#include "engine/SceneReader.h"

namespace Engine {

void TrailRenderer::Sample(Vector3 position, double now) {
    // Expiry comes before the emitting test, so a trail that stopped emitting still shrinks.
    while (!m_points.empty() && now - m_points.front().time > time)
        m_points.pop_front();
    if (!emitting || !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    if (!m_points.empty()) {
        // Measured from the last recorded point, so slow movement adds up: steps of 0.04 against
        // 0.1 record on the third.
        const Vector3 d = position - m_points.back().position;
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < minVertexDistance) return;
    }
    m_points.push_back({position, now});
}

void TrailRenderer::Deserialize(const Json& fields, SceneReader& reader) {
    Renderer::Deserialize(fields, reader);
    reader.Read(fields, "time", time);
    reader.Read(fields, "emitting", emitting);
    reader.Read(fields, "startWidth", startWidth);
    reader.Read(fields, "endWidth", endWidth);
    reader.Read(fields, "startColor", startColor);
    reader.Read(fields, "endColor", endColor);
    reader.Read(fields, "minVertexDistance", minVertexDistance);
    reader.Read(fields, "texture", texture);
}

}  // namespace Engine
