#pragma once
// FsmManager: a minimal process-wide state machine of named nodes; it knows nothing of what
// the nodes do. Register nodes with AddNode, start with Run(entry), move with Transition
// (also to the current node itself, which exits and re-enters it), and call Update once a
// frame (the patch host does). Unknown names are logged as errors and change nothing; a null
// node or an empty name is an argument error (std::invalid_argument). Main thread only; the
// state is reset with the engine (Runtime::ResetForTests).
#include <memory>
#include <string>
#include <vector>

#include "content/IFsmNode.h"

namespace Core {

class FsmManager {
public:
    static void AddNode(std::shared_ptr<IFsmNode> node);
    static void Run(const std::string& entryNode);
    static void Transition(const std::string& nodeName);
    static void RevertToPreviousNode();
    static std::shared_ptr<IFsmNode> GetNode(const std::string& nodeName);
    static bool IsContains(const std::string& nodeName);
    static std::string CurrentNodeName();
    static std::string PreviousNodeName();
    static void Update();
};

}  // namespace Core
