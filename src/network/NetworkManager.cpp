#include "network/NetworkManager.h"

#include "engine/ServiceState.h"

namespace Network {

namespace {

struct ManagerState {
    MainChannel main{"Main"};
    BattleChannel battle{"Battle"};
    NetworkManager instance;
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
