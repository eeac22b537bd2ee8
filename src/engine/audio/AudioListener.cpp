/*
 * Keeps the listener registered with AudioSystem from construction to destruction and derives its
 * velocity from the movement between Track calls; the first call, or a dt of zero or less, yields
 * zero velocity.
 */
#include "engine/audio/AudioListener.h"

#include "engine/Transform.h"
#include "engine/audio/AudioSystem.h"

namespace Engine {

AudioListener::AudioListener() {
    AudioSystem::AddListener(this);
}

AudioListener::~AudioListener() {
    AudioSystem::RemoveListener(this);
}

void AudioListener::Track(float dt) {
    const Vector3 position = transform() ? transform()->position() : Vector3{};
    m_velocity = (m_tracked && dt > 0) ? (position - m_lastPosition) * (1.0f / dt) : Vector3{};
    m_lastPosition = position;
    m_tracked = true;
}

}  // namespace Engine
