#pragma once
// TrieNode: one node of the sensitive-word tree. Children are keyed by UTF-16 code unit and
// kept sorted, so a look-up is a binary search over a short, contiguous array.
#include <memory>
#include <utility>
#include <vector>

namespace FilterWord {

class TrieNode {
public:
    bool isKeyWordEnd() const { return _isEnd; }
    void isKeyWordEnd(bool value) { _isEnd = value; }

    // The child for key, or nullptr.
    TrieNode* GetSubNode(char16_t key) const;
    // Adds a child; key must not have one yet. Returns the added node.
    TrieNode* AddSubNode(char16_t key, std::unique_ptr<TrieNode> node);
    std::size_t SubNodeCount() const { return subNodes.size(); }
    // Visits the children in key order.
    template <class Fn>
    void ForEachSubNode(Fn&& fn) const {
        for (const auto& [key, node] : subNodes)
            fn(key, static_cast<const TrieNode&>(*node));
    }

private:
    bool _isEnd = false;
    std::vector<std::pair<char16_t, std::unique_ptr<TrieNode>>> subNodes;
};

}  // namespace FilterWord
