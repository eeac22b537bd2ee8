#pragma once
// FsmPatchNode: the base of the six patch nodes. A node holds only its name (the class name,
// set at construction) and does its step on entering; OnUpdate and OnExit do nothing. Main
// thread, like FsmManager.
#include <string>
#include <utility>

#include "content/IFsmNode.h"

namespace Core {

class FsmPatchNode : public IFsmNode {
public:
    const std::string& Name() const final { return m_name; }
    void OnUpdate() final {}
    void OnExit() final {}

protected:
    explicit FsmPatchNode(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
};

}  // namespace Core
