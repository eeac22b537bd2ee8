/*
 * Loads an image's fields on top of those of Graphic, checking the numbers for type and fillMethod
 * before they become enum values.
 */
#include "engine/ui/Image.h"

#include "engine/SceneReader.h"

namespace Engine {

void Image::Deserialize(const Json& fields, SceneReader& reader) {
    Graphic::Deserialize(fields, reader);
    reader.Read(fields, "sprite", sprite);
    std::string materialName;
    // Each image that names a material gets a Material object of its own; an empty name leaves the
    // present one.
    if (reader.Read(fields, "material", materialName) && !materialName.empty())
        material = std::make_shared<Material>(materialName);
    int t = static_cast<int>(type);
    if (reader.Read(fields, "type", t) && t >= 0 && t <= 3) type = static_cast<Type>(t);
    reader.Read(fields, "fillAmount", fillAmount);
    reader.Read(fields, "preserveAspect", preserveAspect);
    int method = static_cast<int>(fillMethod);
    // Seeded with the current method, so a number outside 0 to 4 changes nothing.
    if (reader.Read(fields, "fillMethod", method) && method >= 0 && method <= 4)
        fillMethod = static_cast<FillMethod>(method);
    reader.Read(fields, "fillOrigin", fillOrigin);
    reader.Read(fields, "fillClockwise", fillClockwise);
    reader.Read(fields, "fillCenter", fillCenter);
}

}  // namespace Engine
