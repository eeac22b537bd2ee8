/*
 * Loads a label's text, font settings and alignment after its base graphic's fields.
 */
#include "engine/ui/Text.h"

#include "engine/SceneReader.h"

namespace Engine {

void Text::Deserialize(const Json& fields, SceneReader& reader) {
    Graphic::Deserialize(fields, reader);
    reader.Read(fields, "text", text);
    reader.Read(fields, "isLanguage", isLanguage);
    reader.Read(fields, "fontSize", fontSize);
    reader.Read(fields, "font", font);
    int anchor = static_cast<int>(alignment);
    // Only 0 to 8 name a TextAnchor; any other number leaves the alignment unchanged.
    if (reader.Read(fields, "alignment", anchor) && anchor >= 0 && anchor <= 8)
        alignment = static_cast<TextAnchor>(anchor);
}

}  // namespace Engine
