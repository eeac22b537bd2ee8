/*
 * Records listeners per message class alongside their subscription in EventManager, turning
 * duplicates away first, so that the bulk removal can replay the record against EventManager and
 * then empty it.
 */
#include "core/EventGroup.h"

#include <algorithm>

#include "engine/Log.h"
#include "util/TypeName.h"

namespace Core {

void EventGroup::AddListener(std::type_index type, const EventListener& listener) {
    auto group = std::find_if(_cachedListener.begin(), _cachedListener.end(),
                              [&](const auto& entry) { return entry.first == type; });
    if (group == _cachedListener.end()) {
        _cachedListener.emplace_back(type, std::vector<EventListener>{});
        // emplace_back may reallocate the vector and invalidate iterators, so the iterator is
        // taken afresh from the new end.
        group = std::prev(_cachedListener.end());
    }
    auto& listeners = group->second;
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
        Engine::Debug::LogWarning("Event listener is exist : " + DemangledName(type.name()));
        return;
    }
    // Recorded under the same type that is passed on, since RemoveAllListener unsubscribes with
    // exactly this pair.
    listeners.push_back(listener);
    EventManager::AddListener(type, listener);
}

void EventGroup::RemoveAllListener() {
    for (const auto& [type, listeners] : _cachedListener) {
        for (const EventListener& listener : listeners)
            EventManager::RemoveListener(type, listener);
    }
    _cachedListener.clear();
}

}  // namespace Core
