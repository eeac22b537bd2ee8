/*
 * Loads a trail's point lifetime and its emitting flag once the base Renderer fields are read.
 */
#include "engine/render/TrailRenderer.h"

#include "engine/SceneReader.h"

namespace Engine {

void TrailRenderer::Deserialize(const Json& fields, SceneReader& reader) {
    Renderer::Deserialize(fields, reader);
    reader.Read(fields, "time", time);
    reader.Read(fields, "emitting", emitting);
}

}  // namespace Engine
