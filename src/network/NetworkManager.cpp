#include "network/NetworkManager.h"

#include <mutex>

#include "engine/Runtime.h"
#include "engine/ServiceState.h"

namespace Network {

namespace {

struct ManagerState;
extern Engine::ServiceState<ManagerState> s_state;

struct ManagerState {
    MainChannel main{"Main"};
    BattleChannel battle{"Battle"};
    NetworkManager instance;

    ManagerState() {
        // A reset destroys the other services too: the channels stop their socket callbacks
        // before any of them goes.
        static std::once_flag once;
        std::call_once(once, [] {
            Engine::Runtime::AddResetHook([] {
                if (!s_state.Exists()) return;
                s_state.Get().main.CloseConnection("reset", false);
                s_state.Get().battle.CloseConnection("reset", false);
            });
        });
    }
};
Engine::ServiceState<ManagerState> s_state;

}  // namespace

MainChannel& NetworkManager::Main() {
    return s_state.Get().main;
}
BattleChannel& NetworkManager::Battle() {
    return s_state.Get().battle;
}
NetworkManager& NetworkManager::Instance() {
    return s_state.Get().instance;
}

}  // namespace Network
