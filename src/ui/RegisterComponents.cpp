/*
 * Ties the type names used in scene and prefab documents to the C++ classes behind them. The
 * engine's own sets come first, then the behaviours of this program. Registration must come before
 * loading a document that uses these names. It only covers documents: what scripts may call on
 * these classes is set up separately in RegisterUIScriptBindings, so a new behaviour may need an
 * entry in both places.
 */
#include "ui/RegisterComponents.h"

#include <mutex>

#include "content/LanguageManager.h"
#include "core/CoroutineManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/render/PresenterSystem.h"
#include "engine/ui/UISystem.h"
#include "ui/EventPermeate.h"
#include "ui/FPSDisplay.h"
#include "ui/FilterView.h"
#include "ui/FilterWordManager.h"
#include "ui/Guide.h"
#include "ui/Lianji.h"
#include "ui/Lianji2.h"
#include "ui/MonsterEffect.h"
#include "ui/ParticlesOrderSorter.h"
#include "ui/PlayAnimator.h"
#include "ui/Rotate.h"
#include "ui/SafeAreaAdapter.h"
#include "ui/SkeletonGraphicPlayer.h"
#include "ui/SkillItemEffect.h"
#include "ui/UIClickListener.h"
#include "ui/UIDragListener.h"
#include "ui/UIDragOrScrollListener.h"
#include "ui/UIEnterExitListener.h"
#include "ui/UILongPressListener.h"
#include "ui/UIRoot.h"
#include "ui/UISuperMask.h"
#include "ui/UIUpDownListener.h"

namespace Core {

void RegisterUIComponents() {
    // These two calls sit outside the once-only block and run at every call, so they must tolerate
    // being repeated.
    Engine::UISystem::RegisterComponents();
    Engine::PresenterSystem::RegisterComponents();
    static std::once_flag once;
    // Concurrent first callers wait here until one of them has completed the list, and later
    // callers skip it. If a registration throws, the flag stays unset and the next call starts
    // again from the first entry.
    std::call_once(once, [] {
        using Engine::ComponentRegistry;
        // The string is the name documents use and is independent of the class name, so renaming a
        // class in C++ must leave its string alone or existing documents no longer match.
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
        ComponentRegistry::Register<UISuperMask>("UISuperMask");
        ComponentRegistry::Register<SafeAreaAdapter>("SafeAreaAdapter");
        ComponentRegistry::Register<Guide>("Guide");
        ComponentRegistry::Register<EventPermeate>("EventPermeate");
        ComponentRegistry::Register<SkeletonGraphicPlayer>("SkeletonGraphicPlayer");
        ComponentRegistry::Register<ParticlesOrderSorter>("ParticlesOrderSorter");
        ComponentRegistry::Register<PlayAnimator>("PlayAnimator");
        ComponentRegistry::Register<Lianji>("Lianji");
        ComponentRegistry::Register<Lianji2>("Lianji2");
        ComponentRegistry::Register<Rotate>("Rotate");
        ComponentRegistry::Register<FPSDisplay>("FPSDisplay");
        ComponentRegistry::Register<MonsterEffect>("MonsterEffect");
        ComponentRegistry::Register<SkillItemEffect>("SkillItemEffect");
    });
}

}  // namespace Core
