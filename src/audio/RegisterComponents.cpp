/*
 * Ties each type name used in scene documents to the component class created for it, so these
 * strings must equal the documents' spelling exactly.
 */
#include "audio/RegisterComponents.h"

#include "audio/SoundManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"

namespace Audio {

void RegisterComponents() {
    Engine::ComponentRegistry::Register<SoundManager>("SoundManager");
    Engine::ComponentRegistry::Register<Engine::AudioSource>("AudioSource");
    Engine::ComponentRegistry::Register<Engine::AudioListener>("AudioListener");
}

}  // namespace Audio
