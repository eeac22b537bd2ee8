/*
 * Loads a raw image's texture name and uv rectangle after its base graphic's fields.
 */
#include "engine/ui/RawImage.h"

#include "engine/SceneReader.h"

namespace Engine {

void RawImage::Deserialize(const Json& fields, SceneReader& reader) {
    Graphic::Deserialize(fields, reader);
    reader.Read(fields, "texture", texture);
    reader.Read(fields, "uvRect", uvRect);
}

}  // namespace Engine
