/*
 * Reads the base Renderer fields first, then its own sprite location into texture.
 */
#include "engine/render/ParticleSystemRenderer.h"

#include "engine/SceneReader.h"

namespace Engine {

void ParticleSystemRenderer::Deserialize(const Json& fields, SceneReader& reader) {
    Renderer::Deserialize(fields, reader);
    reader.Read(fields, "texture", texture);
}

}  // namespace Engine
