// The state machine's mechanics, independent of patching.
#include <gtest/gtest.h>

#include <stdexcept>

#include "content/FsmManager.h"
#include "content/PatchUpdater.h"
#include "support/EngineTest.h"

namespace {
using Core::FsmManager;

// Writes one mark per callback into a journal shared by the nodes of a test, so one string
// comparison checks which callbacks ran and in what order across nodes. "+A-A+B" reads as A
// entered, A left, B entered.
class RecordingNode final : public Core::IFsmNode {
public:
    explicit RecordingNode(std::string name, std::string* journal) : m_name(std::move(name)), m_journal(journal) {}
    const std::string& Name() const override { return m_name; }
    void OnEnter() override { *m_journal += "+" + m_name; }
    void OnUpdate() override { *m_journal += "~" + m_name; }
    void OnExit() override { *m_journal += "-" + m_name; }

private:
    std::string m_name;
    // Not owned: it points at the fixture's journal, so a node must get no callback once the
    // fixture is gone.
    std::string* m_journal;
};

class FsmManagerTest : public QovTest::EngineTest {
protected:
    std::shared_ptr<RecordingNode> Node(const std::string& name) { return std::make_shared<RecordingNode>(name, &journal); }
    std::string journal;
};

TEST_F(FsmManagerTest, RunTransitionRevertAndUpdate) {
    EXPECT_EQ(FsmManager::CurrentNodeName(), "");
    EXPECT_EQ(FsmManager::PreviousNodeName(), "");
    FsmManager::AddNode(Node("A"));
    FsmManager::AddNode(Node("B"));
    FsmManager::Update();  // nothing current: nothing happens
    FsmManager::Run("A");
    EXPECT_EQ(FsmManager::CurrentNodeName(), "A");
    EXPECT_EQ(FsmManager::PreviousNodeName(), "A");
    // Run made A both current and previous, so reverting leaves A and enters it again, adding
    // "-A+A".
    FsmManager::RevertToPreviousNode();  // previous and current are the same node
    FsmManager::Transition("B");
    FsmManager::Update();
    FsmManager::Transition("B");  // to itself: exit and enter again
    FsmManager::RevertToPreviousNode();
    // Traced: Run gives +A, the revert -A+A, the move to B -A+B, Update ~B, the self transition
    // -B+B. That self transition also made B its own previous node, so the last revert gives -B+B
    // instead of going back to A. The first Update left no mark.
    EXPECT_EQ(journal, "+A-A+A-A+B~B-B+B-B+B");
    EXPECT_EQ(FsmManager::CurrentNodeName(), "B");
    EXPECT_TRUE(Log().Contains("FSM change B to B"));
    EXPECT_TRUE(Log().Contains("FSM change A to A"));
}

TEST_F(FsmManagerTest, DuplicatesUnknownNamesAndArgumentErrors) {
    auto a = Node("A");
    FsmManager::AddNode(a);
    FsmManager::AddNode(a);
    EXPECT_TRUE(Log().Contains("Node A already existed"));
    auto second = Node("A");
    FsmManager::AddNode(second);  // same name, other object: accepted, look-ups find the first
    EXPECT_EQ(FsmManager::GetNode("A"), a);
    EXPECT_TRUE(FsmManager::IsContains("A"));
    EXPECT_FALSE(FsmManager::IsContains("a"));

    FsmManager::Run("Missing");
    EXPECT_TRUE(Log().Contains("Not found entry node : Missing"));
    EXPECT_EQ(FsmManager::CurrentNodeName(), "");
    FsmManager::Run("A");
    FsmManager::Transition("Nowhere");
    EXPECT_TRUE(Log().Contains("Can not found node Nowhere"));
    EXPECT_EQ(FsmManager::CurrentNodeName(), "A");
    // No "-A" here: the failed transition must find its target before it leaves the current node,
    // or A would be exited with nothing entered.
    EXPECT_EQ(journal, "+A");

    // Unknown names are only logged, while a null node or an empty name is a caller error and
    // throws.
    EXPECT_THROW(FsmManager::AddNode(nullptr), std::invalid_argument);
    EXPECT_THROW(FsmManager::Transition(""), std::invalid_argument);
}

TEST_F(FsmManagerTest, OperationsMapToNodes) {
    const std::pair<Core::EPatchOperation, const char*> table[] = {
        {Core::EPatchOperation::BeginDownloadWebFiles, "FsmDownloadWebFiles"},
        {Core::EPatchOperation::TryUpdateStaticVersion, "FsmUpdateStaticVersion"},
        {Core::EPatchOperation::TryUpdatePatchManifest, "FsmUpdateManifest"},
        {Core::EPatchOperation::TryDownloadWebFiles, "FsmCreateDownloader"},
    };
    FsmManager::AddNode(Node("Start"));
    // HandleOperation reaches its target by node name, so nodes with exactly these names must be
    // registered before the operations are sent.
    for (const auto& [op, name] : table) FsmManager::AddNode(Node(name));
    FsmManager::Run("Start");
    for (const auto& [op, name] : table) {
        Core::PatchUpdater::HandleOperation(op);
        EXPECT_EQ(FsmManager::CurrentNodeName(), name);
    }
    try {
        // 7 matches no operation in the table. The exception text is the bare number, and FAIL is
        // reached only if nothing was thrown.
        Core::PatchUpdater::HandleOperation(static_cast<Core::EPatchOperation>(7));
        FAIL() << "an undefined operation must throw";
    } catch (const Core::NotImplementedException& e) {
        EXPECT_STREQ(e.what(), "7");
    }
}

}  // namespace
