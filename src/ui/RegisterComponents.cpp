#include "ui/RegisterComponents.h"

#include <mutex>

#include "content/LanguageManager.h"
#include "core/CoroutineManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/ui/UISystem.h"
#include "ui/FilterView.h"
#include "ui/FilterWordManager.h"
#include "ui/UIClickListener.h"
#include "ui/UIDragListener.h"
#include "ui/UIDragOrScrollListener.h"
#include "ui/UIEnterExitListener.h"
#include "ui/UILongPressListener.h"
#include "ui/UIRoot.h"
#include "ui/UIUpDownListener.h"

namespace Core {

void RegisterUIComponents() {
    Engine::UISystem::RegisterComponents();
    static std::once_flag once;
    std::call_once(once, [] {
        using Engine::ComponentRegistry;
        ComponentRegistry::Register<CoroutineManager>("CoroutineManager");
        ComponentRegistry::Register<LanguageManager>("LanguageManager");
        ComponentRegistry::Register<UIRoot>("UIRoot");
        ComponentRegistry::Register<FilterWordManager>("FilterWordManager");
        ComponentRegistry::Register<FilterView>("FilterView");
        ComponentRegistry::Register<UIClickListener>("UIClickListener");
        ComponentRegistry::Register<UIDragListener>("UIDragListener");
        ComponentRegistry::Register<UIDragOrScrollListener>("UIDragOrScrollListener");
        ComponentRegistry::Register<UIEnterExitListener>("UIEnterExitListener");
        ComponentRegistry::Register<UILongPressListener>("UILongPressListener");
        ComponentRegistry::Register<UIUpDownListener>("UIUpDownListener");
    });
}

}  // namespace Core
