/*
 * Finds and inserts children by binary search on the key, with both operations sharing one
 * ordering so that the array stays sorted and free of duplicates.
 */
#include "ui/FilterWord/TrieNode.h"

#include <algorithm>

#include "engine/Assert.h"

namespace FilterWord {
namespace {
auto KeyLess = [](const std::pair<char16_t, std::unique_ptr<TrieNode>>& entry, char16_t key) {
    return entry.first < key;
};
}  // namespace

TrieNode* TrieNode::GetSubNode(char16_t key) const {
    const auto it = std::lower_bound(subNodes.begin(), subNodes.end(), key, KeyLess);
    return it != subNodes.end() && it->first == key ? it->second.get() : nullptr;
}

TrieNode* TrieNode::AddSubNode(char16_t key, std::unique_ptr<TrieNode> node) {
    QOV_ASSERT(node != nullptr, "TrieNode::AddSubNode needs a node");
    const auto it = std::lower_bound(subNodes.begin(), subNodes.end(), key, KeyLess);
    QOV_ASSERT(it == subNodes.end() || it->first != key, "TrieNode::AddSubNode: key already has a child");
    // Inserting at the lower bound keeps the order. Later insertions may move the entries, but the
    // returned pointer stays valid because each node is a separate heap object.
    return subNodes.emplace(it, key, std::move(node))->second.get();
}

}  // namespace FilterWord
