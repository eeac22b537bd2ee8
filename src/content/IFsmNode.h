#pragma once
// IFsmNode: one state of FsmManager, found by its unique Name.
#include <string>

namespace Core {

class IFsmNode {
public:
    virtual ~IFsmNode() = default;
    virtual const std::string& Name() const = 0;
    virtual void OnEnter() = 0;   // the machine enters the node
    virtual void OnUpdate() = 0;  // every frame while current (FsmManager::Update)
    virtual void OnExit() = 0;    // the machine leaves the node
};

}  // namespace Core
