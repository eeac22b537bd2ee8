/*
 * Calls five modules' registration functions in turn; being safe to call again rests on each of
 * them ignoring a repeated registration.
 */
#include "launch/RegisterAllComponents.h"

#include "app/App.h"
#include "audio/RegisterComponents.h"
#include "content/front/RegisterContentComponents.h"
#include "core/CoreComponents.h"
#include "ui/RegisterComponents.h"

namespace Startup {

void RegisterAllComponents() {
    Core::RegisterComponents();
    Core::RegisterUIComponents();
    App::RegisterComponents();
    Core::RegisterContentComponents();
    Audio::RegisterComponents();
}

}  // namespace Startup
