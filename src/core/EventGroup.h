#pragma once
// EventGroup: remembers what one owner subscribed to EventManager, so that the owner can leave
// everything at once (RemoveAllListener, typically from its OnDestroy). Main thread only.
#include <typeindex>
#include <utility>
#include <vector>

#include "core/EventListener.h"
#include "core/EventManager.h"

namespace Core {

class EventGroup {
public:
    // Subscribes listener to messages of class T, once: a listener this group already holds
    // for T is reported with the warning "Event listener is exist : <T>" and not added again.
    template <class T>
    void AddListener(const EventListener& listener) {
        AddListener(std::type_index(typeid(T)), listener);
    }
    void AddListener(std::type_index type, const EventListener& listener);

    // Unsubscribes every recorded listener (classes in the order first used, listeners in the
    // order added) and forgets them.
    void RemoveAllListener();

private:
    std::vector<std::pair<std::type_index, std::vector<EventListener>>> _cachedListener;
};

}  // namespace Core
