/*
 * Forwards play and stop calls to an animator that Find caches. While the reference is empty, each
 * call repeats the lookup, so an animator added later is still found.
 */
#include "ui/PlayAnimator.h"

#include "engine/GameObject.h"

namespace Core {

Engine::Animator* PlayAnimator::Find() {
    if (!_animator) _animator = GetComponent<Engine::Animator>();
    return _animator.Get();
}

void PlayAnimator::Play(int index) {
    if (Engine::Animator* animator = Find()) animator->Play(index);
}

void PlayAnimator::Play(const std::string& path) {
    if (Engine::Animator* animator = Find()) animator->Play(path);
}

void PlayAnimator::Stop() {
    if (Engine::Animator* animator = Find()) animator->StopPlayback();
}

}  // namespace Core
