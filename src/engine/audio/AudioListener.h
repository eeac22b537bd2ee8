#pragma once
// AudioListener: the ears of the scene. 3D audio sources are panned and attenuated against the
// first active and enabled listener (its transform's world position); without one they play
// as 2D sounds. Main thread only.
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Engine {

class AudioListener final : public Behaviour {
public:
    AudioListener();
    ~AudioListener() override;
    AudioListener(const AudioListener&) = delete;
    AudioListener& operator=(const AudioListener&) = delete;

    // Velocity from the last frame's movement, for the Doppler shift (AudioSystem updates it).
    Vector3 velocity() const { return m_velocity; }
    void Track(float dt);

private:
    Vector3 m_lastPosition;
    Vector3 m_velocity;
    bool m_tracked = false;
};

}  // namespace Engine
