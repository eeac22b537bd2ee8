/*
 * Fills the effect list from the document after the base class has read its fields.
 */
#include "ui/MonsterEffect.h"

#include "engine/SceneReader.h"

namespace Core {
void MonsterEffect::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.LinkList(fields, "Effect", Effect);
}
}  // namespace Core
