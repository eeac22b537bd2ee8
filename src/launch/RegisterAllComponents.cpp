/*
 * Runs the component registration of each module in turn, core first and audio last, so one call
 * prepares every type listed here.
 */
#include "launch/RegisterAllComponents.h"

#include "app/App.h"
#include "audio/RegisterComponents.h"
#include "core/CoreComponents.h"
#include "patchhost/RegisterContentComponents.h"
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
