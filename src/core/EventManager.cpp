#include "core/EventManager.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <unordered_map>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"

namespace Core {
namespace {

using Callback = EventListener::Callback;

// The listeners of one id. While a delivery walks the list, removals only clear their slot
// (compacted when the outermost delivery on it ends), so indices stay valid under the walk.
struct ListenerList {
    std::vector<std::shared_ptr<const Callback>> entries;
    // Depth of nested deliveries: a callback that sends the same id again raises it to 2, and the
    // inner end must not compact under the outer walk.
    int delivering = 0;
    bool hasHoles = false;

    void Compact() {
        if (delivering > 0 || !hasHoles) return;
        std::erase(entries, nullptr);
        hasHoles = false;
    }
};

struct EventState {
    std::unordered_map<std::int32_t, std::unique_ptr<ListenerList>> listeners;
    std::vector<EventManager::PostWrapper> postWrappers;
    std::unordered_map<std::int32_t, const char*> typeNames;  // for diagnostics
    bool updating = false;
    // Deliveries in progress (nested ones included). Delivery calls the listeners through plain
    // pointers; what a removal or ClearListeners takes away meanwhile is parked here and
    // released when the outermost delivery ends, so no running listener loses its callback.
    int delivering = 0;
    std::vector<std::shared_ptr<const Callback>> parkedCallbacks;
    std::vector<std::unique_ptr<ListenerList>> parkedLists;
    // The class of the last message sent or posted by type, and its id (hashing the class name
    // is most of the cost of a send otherwise).
    const std::type_info* lastType = nullptr;
    std::int32_t lastTypeId = 0;
    // The list of the last id delivered to (lists never move and live until ClearListeners),
    // which saves the map's hashing and bucket division when one id is sent again and again.
    std::int32_t lastListId = 0;
    ListenerList* lastList = nullptr;

    // The bus delivers its posted messages from its own engine stage hook, installed with the
    // state (first use, main thread) and gone with the engine's stage hooks at a reset.
    EventState()
        : stageHook(
              Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [] { EventManager::Update(); })) {
        listeners.reserve(1000);
        postWrappers.reserve(1000);
    }
    int stageHook;

    std::int32_t IdOf(const IEventMessage& message) {
        const std::type_info& type = typeid(message);
        if (&type != lastType) {
            lastTypeId = EventManager::EventIdOf(std::type_index(type));
            lastType = &type;
        }
        return lastTypeId;
    }
    ListenerList* Find(std::int32_t eventId) {
        if (lastList && lastListId == eventId) return lastList;
        const auto found = listeners.find(eventId);
        if (found == listeners.end()) return nullptr;
        lastListId = eventId;
        lastList = found->second.get();
        return lastList;
    }
    void Park(std::shared_ptr<const Callback>& entry) {
        if (delivering > 0) parkedCallbacks.push_back(std::move(entry));
        entry = nullptr;
    }
};

Engine::ServiceState<EventState> s_state;

struct DeliveryScope {
    EventState& state;
    ListenerList& list;
    DeliveryScope(EventState& s, ListenerList& l) : state(s), list(l) {
        ++list.delivering;
        ++state.delivering;
    }
    ~DeliveryScope() {
        --list.delivering;
        list.Compact();
        if (--state.delivering > 0) return;
        if (!state.parkedCallbacks.empty()) state.parkedCallbacks.clear();
        if (!state.parkedLists.empty()) state.parkedLists.clear();  // list may be one: not touched after
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

}  // namespace

void EventManager::AddListener(std::int32_t eventId, const EventListener& listener) {
    if (!listener) return;
    auto& slot = s_state.Get().listeners[eventId];
    if (!slot) slot = std::make_unique<ListenerList>();
    const auto callback = listener.Shared();
    for (const auto& entry : slot->entries) {
        if (entry == callback) return;
    }
    slot->entries.push_back(callback);
}

void EventManager::RemoveListener(std::int32_t eventId, const EventListener& listener) {
    EventState& state = s_state.Get();
    const auto found = state.listeners.find(eventId);
    if (found == state.listeners.end() || !listener) return;
    ListenerList& list = *found->second;
    const auto callback = listener.Shared();
    for (auto& entry : list.entries) {
        if (entry != callback) continue;
        state.Park(entry);
        list.hasHoles = true;
        break;
    }
    list.Compact();
}

void EventManager::SendMessage(const IEventMessage& message) {
    SendMessage(s_state.Get().IdOf(message), message);
}

void EventManager::SendMessage(std::int32_t eventId, const IEventMessage& message) {
    EventState& state = s_state.Get();
    ListenerList* const found = state.Find(eventId);
    if (!found) return;
    ListenerList& list = *found;  // parked, not destroyed, by ClearListeners in a listener
    DeliveryScope scope(state, list);
    for (std::size_t i = list.entries.size(); i-- > 0;) {
        const Callback* callback = list.entries[i].get();
        if (callback) (*callback)(message);
    }
}

void EventManager::PostMessage(std::shared_ptr<const IEventMessage> message) {
    if (!message) {
        Engine::Debug::LogWarning("EventManager.PostMessage: null message ignored");
        return;
    }
    const std::int32_t eventId = s_state.Get().IdOf(*message);
    PostMessage(eventId, std::move(message));
}

void EventManager::PostMessage(std::int32_t eventId, std::shared_ptr<const IEventMessage> message) {
    if (!message) {
        Engine::Debug::LogWarning("EventManager.PostMessage: null message ignored");
        return;
    }
    PostWrapper wrapper;
    wrapper.PostFrame = Engine::Time::frameCount();
    wrapper.EventID = eventId;
    wrapper.Message = std::move(message);
    s_state.Get().postWrappers.push_back(std::move(wrapper));
}

void EventManager::Update() {
    EventState& state = s_state.Get();
    // A nested pass would erase queue entries and shift the indices the outer pass still uses.
    if (state.updating) {
        Engine::Debug::LogWarning("EventManager.Update: called from a listener during Update; ignored");
        return;
    }
    state.updating = true;
    // Clears the flag on every exit, including an exception from a listener, so later calls are
    // not refused.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{state.updating};

    const int frame = Engine::Time::frameCount();
    auto& posts = state.postWrappers;
    // Listeners may post during delivery: new wrappers are appended behind the walk and are
    // not due in this frame, so the indices below stay valid.
    for (std::size_t i = posts.size(); i-- > 0;) {
        // In frame 10, with posts A and B from frame 9 and C from frame 10, C stays, then B and A
        // are delivered.
        if (posts[i].PostFrame >= frame) continue;
        const std::int32_t eventId = posts[i].EventID;
        // Copied out because a listener that posts can reallocate the queue, which would leave a
        // reference into it dangling.
        const std::shared_ptr<const IEventMessage> message = posts[i].Message;
        SendMessage(eventId, *message);
        posts[i].OnRelease();
        // Reached only after delivery returned normally. Entries behind i move down one place,
        // while the lower indices still to visit are unaffected.
        posts.erase(posts.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void EventManager::ClearListeners() {
    EventState& state = s_state.Get();
    for (auto& [id, list] : state.listeners) {
        if (state.delivering > 0) {
            for (auto& entry : list->entries)
                state.Park(entry);
            list->hasHoles = true;
            state.parkedLists.push_back(std::move(list));
        } else {
            list->entries.clear();
        }
    }
    state.listeners.clear();
    state.lastList = nullptr;
}

int EventManager::GetAllListenerCount() {
    int count = 0;
    for (const auto& [id, list] : s_state.Get().listeners) {
        for (const auto& entry : list->entries)
            count += entry ? 1 : 0;
    }
    return count;
}

void EventManager::NameEvent(std::int32_t eventId, const char* typeName) {
    // The first name given for an id is kept. Only the pointer is stored, so the text must outlive
    // this state, as type_info names do.
    s_state.Get().typeNames.try_emplace(eventId, typeName);
}

std::vector<EventManager::ListenerSummary> EventManager::ListenerSummaries() {
    EventState& state = s_state.Get();
    std::vector<ListenerSummary> out;
    for (const auto& [id, list] : state.listeners) {
        std::size_t count = 0;
        for (const auto& entry : list->entries)
            count += entry ? 1 : 0;
        // Ids whose listeners have all left keep an empty list in the map and are skipped here.
        if (count == 0) continue;
        const auto name = state.typeNames.find(id);
        out.push_back({id, count, name == state.typeNames.end() ? nullptr : name->second});
    }
    // The map has no defined order, so sorting by id makes the result stable.
    std::sort(out.begin(), out.end(),
              [](const ListenerSummary& a, const ListenerSummary& b) { return a.eventId < b.eventId; });
    return out;
}

std::size_t EventManager::PendingPostCount() {
    return s_state.Get().postWrappers.size();
}

}  // namespace Core
