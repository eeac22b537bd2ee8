#pragma once
// PlayAnimator: a thin wrapper over the animator of its object, for the hotfix assembly.
// Play(int) plays the state whose name hash is the number (Engine::Animator::StringToHash),
// Play(string) the state of that name, Stop() stops the animator's playback. The animator is
// looked up on first use; without one the calls do nothing. Main thread only.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/render/Animator.h"

namespace Core {

class PlayAnimator : public Engine::Behaviour {
public:
    Engine::Ref<Engine::Animator> _animator;

    void Play(int index);
    void Play(const std::string& path);
    void Stop();

private:
    Engine::Animator* Find();
};

}  // namespace Core
