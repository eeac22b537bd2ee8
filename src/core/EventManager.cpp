#include "core/EventManager.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"

namespace Core {
namespace {

using Callback = EventListener::Callback;

// The listeners of one id. While a delivery walks the list, removals only clear their slot
// (compacted when the outermost delivery ends), so indices stay valid under the walk.
struct ListenerList {
    std::vector<std::shared_ptr<const Callback>> entries;
    int delivering = 0;
    bool hasHoles = false;

    void Compact() {
        if (delivering > 0 || !hasHoles) return;
        std::erase(entries, nullptr);
        hasHoles = false;
    }
};

struct EventState {
    std::unordered_map<std::int32_t, std::shared_ptr<ListenerList>> listeners;
    std::vector<EventManager::PostWrapper> postWrappers;
    std::unordered_map<std::int32_t, const char*> typeNames;  // for diagnostics
    bool updating = false;

    // The bus delivers its posted messages from its own engine stage hook, installed with the
    // state (first use, main thread) and gone with the engine's stage hooks at a reset.
    EventState() : stageHook(Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [] { EventManager::Update(); })) {
        listeners.reserve(1000);
        postWrappers.reserve(1000);
    }
    int stageHook;
};

Engine::ServiceState<EventState> s_state;

struct DeliveryScope {
    ListenerList& list;
    explicit DeliveryScope(ListenerList& l) : list(l) { ++list.delivering; }
    ~DeliveryScope() {
        --list.delivering;
        list.Compact();
    }
};

}  // namespace

void EventManager::AddListener(std::int32_t eventId, const EventListener& listener) {
    if (!listener) return;
    auto& slot = s_state.Get().listeners[eventId];
    if (!slot) slot = std::make_shared<ListenerList>();
    const auto callback = listener.Shared();
    for (const auto& entry : slot->entries) {
        if (entry == callback) return;
    }
    slot->entries.push_back(callback);
}

void EventManager::RemoveListener(std::int32_t eventId, const EventListener& listener) {
    auto& listeners = s_state.Get().listeners;
    const auto found = listeners.find(eventId);
    if (found == listeners.end() || !listener) return;
    ListenerList& list = *found->second;
    const auto callback = listener.Shared();
    for (auto& entry : list.entries) {
        if (entry != callback) continue;
        entry = nullptr;
        list.hasHoles = true;
        break;
    }
    list.Compact();
}

void EventManager::SendMessage(const IEventMessage& message) {
    SendMessage(EventIdOf(std::type_index(typeid(message))), message);
}

void EventManager::SendMessage(std::int32_t eventId, const IEventMessage& message) {
    auto& listeners = s_state.Get().listeners;
    const auto found = listeners.find(eventId);
    if (found == listeners.end()) return;
    const std::shared_ptr<ListenerList> list = found->second;  // survives ClearListeners in a listener
    DeliveryScope scope(*list);
    for (std::size_t i = list->entries.size(); i-- > 0;) {
        const std::shared_ptr<const Callback> callback = list->entries[i];
        if (callback) (*callback)(message);
    }
}

void EventManager::PostMessage(std::shared_ptr<const IEventMessage> message) {
    if (!message) {
        Engine::Debug::LogWarning("EventManager.PostMessage: null message ignored");
        return;
    }
    const IEventMessage& posted = *message;
    const std::int32_t eventId = EventIdOf(std::type_index(typeid(posted)));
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
    if (state.updating) {
        Engine::Debug::LogWarning("EventManager.Update: called from a listener during Update; ignored");
        return;
    }
    state.updating = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{state.updating};

    const int frame = Engine::Time::frameCount();
    auto& posts = state.postWrappers;
    // Listeners may post during delivery: new wrappers are appended behind the walk and are
    // not due in this frame, so the indices below stay valid.
    for (std::size_t i = posts.size(); i-- > 0;) {
        if (posts[i].PostFrame >= frame) continue;
        const std::int32_t eventId = posts[i].EventID;
        const std::shared_ptr<const IEventMessage> message = posts[i].Message;
        SendMessage(eventId, *message);
        posts[i].OnRelease();
        posts.erase(posts.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void EventManager::ClearListeners() {
    auto& listeners = s_state.Get().listeners;
    for (auto& [id, list] : listeners) {
        if (list->delivering > 0) {
            for (auto& entry : list->entries)
                entry = nullptr;
            list->hasHoles = true;
        } else {
            list->entries.clear();
        }
    }
    listeners.clear();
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
    s_state.Get().typeNames.try_emplace(eventId, typeName);
}

std::vector<EventManager::ListenerSummary> EventManager::ListenerSummaries() {
    EventState& state = s_state.Get();
    std::vector<ListenerSummary> out;
    for (const auto& [id, list] : state.listeners) {
        std::size_t count = 0;
        for (const auto& entry : list->entries)
            count += entry ? 1 : 0;
        if (count == 0) continue;
        const auto name = state.typeNames.find(id);
        out.push_back({id, count, name == state.typeNames.end() ? nullptr : name->second});
    }
    std::sort(out.begin(), out.end(),
              [](const ListenerSummary& a, const ListenerSummary& b) { return a.eventId < b.eventId; });
    return out;
}

std::size_t EventManager::PendingPostCount() {
    return s_state.Get().postWrappers.size();
}

}  // namespace Core
