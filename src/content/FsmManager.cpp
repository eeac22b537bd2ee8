/*
 * Keeps the registered nodes and the current and previous one in a single state object, and drives
 * them by name. Transition is the core: it resolves the name with GetNode, then calls OnExit and
 * OnEnter directly, so both have run when it returns.
 */
#include "content/FsmManager.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/ServiceState.h"

namespace Core {
namespace {
struct FsmState {
    std::vector<std::shared_ptr<IFsmNode>> _nodes;
    std::shared_ptr<IFsmNode> _curNode;
    std::shared_ptr<IFsmNode> _preNode;
};
Engine::ServiceState<FsmState> s_state;
}  // namespace

void FsmManager::AddNode(std::shared_ptr<IFsmNode> node) {
    if (!node) throw std::invalid_argument("node");
    auto& nodes = s_state.Get()._nodes;
    // Duplicates are judged by pointer, not by name; GetNode returns the first node registered
    // under a name.
    for (const auto& n : nodes) {
        if (n == node) {
            Engine::Debug::LogWarning("Node " + node->Name() + " already existed");
            return;
        }
    }
    nodes.push_back(std::move(node));
}

void FsmManager::Run(const std::string& entryNode) {
    FsmState& s = s_state.Get();
    s._curNode = GetNode(entryNode);
    s._preNode = s._curNode;
    if (s._curNode) {
        s._curNode->OnEnter();
    } else {
        Engine::Debug::LogError("Not found entry node : " + entryNode);
    }
}

void FsmManager::Transition(const std::string& nodeName) {
    if (nodeName.empty()) throw std::invalid_argument("nodeName");
    FsmState& s = s_state.Get();
    std::shared_ptr<IFsmNode> node = GetNode(nodeName);
    if (!node) {
        Engine::Debug::LogError("Can not found node " + nodeName);
        return;
    }
    if (!s._curNode) throw std::logic_error("FsmManager.Transition before Run");
    Engine::Debug::Log("FSM change " + s._curNode->Name() + " to " + node->Name());
    // OnExit still sees the old node as current, while OnEnter sees the new one and may itself
    // call Transition.
    s._preNode = s._curNode;
    s._curNode->OnExit();
    s._curNode = node;
    s._curNode->OnEnter();
}

// Going back is a normal transition: after A to B it enters A and records B as previous, so
// calling it again returns to B. Before Run the previous name is empty and Transition throws.
void FsmManager::RevertToPreviousNode() { Transition(PreviousNodeName()); }

std::shared_ptr<IFsmNode> FsmManager::GetNode(const std::string& nodeName) {
    for (const auto& n : s_state.Get()._nodes) {
        if (n->Name() == nodeName) return n;
    }
    return nullptr;
}

bool FsmManager::IsContains(const std::string& nodeName) { return GetNode(nodeName) != nullptr; }

std::string FsmManager::CurrentNodeName() {
    auto& n = s_state.Get()._curNode;
    return n ? n->Name() : std::string();
}

std::string FsmManager::PreviousNodeName() {
    auto& n = s_state.Get()._preNode;
    return n ? n->Name() : std::string();
}

void FsmManager::Update() {
    // Keep the node alive while it runs, in case it transitions away.
    std::shared_ptr<IFsmNode> current = s_state.Get()._curNode;
    if (current) current->OnUpdate();
}

}  // namespace Core
