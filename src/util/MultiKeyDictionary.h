#pragma once
// MultiKeyDictionary<K1, K2, V>: a map from K1 to a map from K2 to V. Indexing with a K1
// creates the inner map when missing (as std::unordered_map::operator[] does).
#include <unordered_map>

namespace Core {

template <class K1, class K2, class V>
class MultiKeyDictionary : public std::unordered_map<K1, std::unordered_map<K2, V>> {
public:
    using Inner = std::unordered_map<K2, V>;
    using std::unordered_map<K1, Inner>::unordered_map;

    // True when the inner map for key1 exists and holds key2; never creates an inner map.
    bool ContainsKey(const K1& key1, const K2& key2) const {
        const auto outer = this->find(key1);
        return outer != this->end() && outer->second.find(key2) != outer->second.end();
    }
    bool ContainsKey(const K1& key1) const { return this->find(key1) != this->end(); }
};

}  // namespace Core
