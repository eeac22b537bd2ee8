/*
 * Loads a label's fields from a scene document after those of its Graphic base, range-checking the
 * numbers that become enumerations.
 */
#include "engine/ui/Text.h"

#include "engine/SceneReader.h"

namespace Engine {
namespace {
// Reads an enumeration stored as its number; values outside [0, last] keep the field.
template <class E>
void ReadEnum(SceneReader& reader, const Json& fields, const char* key, E& value, int last) {
    // Starts from the current value, so the field is also kept if the read leaves number
    // untouched.
    int number = static_cast<int>(value);
    if (reader.Read(fields, key, number) && number >= 0 && number <= last) value = static_cast<E>(number);
}
}  // namespace

void Text::Deserialize(const Json& fields, SceneReader& reader) {
    Graphic::Deserialize(fields, reader);
    reader.Read(fields, "text", text);
    reader.Read(fields, "isLanguage", isLanguage);
    reader.Read(fields, "fontSize", fontSize);
    reader.Read(fields, "font", font);
    // The last argument is the highest enumerator, inclusive: 4 gives MiddleCenter, while 9 is
    // ignored. It must grow with the enumeration, or new values would be dropped on loading.
    ReadEnum(reader, fields, "alignment", alignment, 8);
    ReadEnum(reader, fields, "fontStyle", fontStyle, 3);
    reader.Read(fields, "lineSpacing", lineSpacing);
    reader.Read(fields, "supportRichText", supportRichText);
    reader.Read(fields, "resizeTextForBestFit", resizeTextForBestFit);
    reader.Read(fields, "resizeTextMinSize", resizeTextMinSize);
    reader.Read(fields, "resizeTextMaxSize", resizeTextMaxSize);
    ReadEnum(reader, fields, "horizontalOverflow", horizontalOverflow, 1);
    ReadEnum(reader, fields, "verticalOverflow", verticalOverflow, 1);
}

}  // namespace Engine
