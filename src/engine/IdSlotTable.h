#pragma once
// IdSlotTable: a map from 32-bit ids to 32-bit slot numbers for the timer queue, open
// addressing with linear probing in one flat array (at most half full, deletion by backward
// shift, no tombstones). A lookup or removal touches one or two cache lines where a node-based
// map takes a bucket, a node and an allocation; cancelling a timer is mostly this lookup.
// Not thread-safe: the owner's lock guards it.
#include <cstdint>
#include <vector>

namespace Engine {

class IdSlotTable {
public:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    std::uint32_t Find(std::uint32_t id) const {
        if (m_entries.empty()) return NONE;
        for (std::size_t i = Home(id);; i = (i + 1) & m_mask) {
            const Entry& e = m_entries[i];
            if (e.slot == NONE) return NONE;
            if (e.id == id) return e.slot;
        }
    }
    bool Contains(std::uint32_t id) const { return Find(id) != NONE; }
    // id must be absent; slot must not be NONE.
    void Insert(std::uint32_t id, std::uint32_t slot) {
        if ((m_size + 1) * 2 > m_entries.size()) Grow();
        Place(id, slot);
        ++m_size;
    }
    // Changes the slot of a present id.
    void Update(std::uint32_t id, std::uint32_t slot) {
        for (std::size_t i = Home(id);; i = (i + 1) & m_mask) {
            if (m_entries[i].id == id && m_entries[i].slot != NONE) {
                m_entries[i].slot = slot;
                return;
            }
        }
    }
    // The slot the id had, or NONE when it was absent.
    std::uint32_t Erase(std::uint32_t id) {
        if (m_entries.empty()) return NONE;
        std::size_t i = Home(id);
        for (;; i = (i + 1) & m_mask) {
            if (m_entries[i].slot == NONE) return NONE;
            if (m_entries[i].id == id) break;
        }
        const std::uint32_t slot = m_entries[i].slot;
        // Backward shift: pull later members of the run into the hole when that keeps them
        // reachable from their home position.
        for (std::size_t j = (i + 1) & m_mask;; j = (j + 1) & m_mask) {
            if (m_entries[j].slot == NONE) break;
            const std::size_t home = Home(m_entries[j].id);
            const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (between) continue;
            m_entries[i] = m_entries[j];
            i = j;
        }
        m_entries[i].slot = NONE;
        --m_size;
        return slot;
    }
    std::size_t Size() const { return m_size; }

private:
    struct Entry {
        std::uint32_t id = 0;
        std::uint32_t slot = NONE;
    };

    std::size_t Home(std::uint32_t id) const {
        return static_cast<std::size_t>((id * 0x9E3779B1u) >> m_shift) & m_mask;
    }
    void Place(std::uint32_t id, std::uint32_t slot) {
        std::size_t i = Home(id);
        while (m_entries[i].slot != NONE)
            i = (i + 1) & m_mask;
        m_entries[i] = {id, slot};
    }
    void Grow() {
        std::vector<Entry> old = std::move(m_entries);
        const std::size_t capacity = old.empty() ? 64 : old.size() * 2;
        m_entries.assign(capacity, Entry{});
        m_mask = capacity - 1;
        m_shift = 32;
        for (std::size_t c = capacity; c > 1; c >>= 1)
            --m_shift;
        for (const Entry& e : old) {
            if (e.slot != NONE) Place(e.id, e.slot);
        }
    }

    std::vector<Entry> m_entries;
    std::size_t m_size = 0;
    std::size_t m_mask = 0;
    unsigned m_shift = 32;
};

}  // namespace Engine
