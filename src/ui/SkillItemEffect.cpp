/*
 * Passes the two effect lists of a scene document to the reader by field name, after the base
 * fields.
 */
#include "ui/SkillItemEffect.h"

#include "engine/SceneReader.h"

namespace Core {
void SkillItemEffect::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.LinkList(fields, "Effect", Effect);
    reader.LinkList(fields, "InterfaceEffect", InterfaceEffect);
}
}  // namespace Core
