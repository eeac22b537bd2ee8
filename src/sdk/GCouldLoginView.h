#pragma once
// GCouldLoginView: an empty behaviour for content to attach to the cloud-login panel.
#include "engine/Behaviour.h"

namespace Core {

class GCouldLoginView : public Engine::Behaviour {};

}  // namespace Core
