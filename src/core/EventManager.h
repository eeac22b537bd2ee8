#pragma once
// EventManager: the static message bus, keyed by an integer event id.
//
//   struct PatchProgress : Core::IEventMessage { float value = 0; };
//   Core::EventListener onProgress = Core::EventListener::For<PatchProgress>([](const PatchProgress& m)
//   {...}); Core::EventManager::AddListener<PatchProgress>(onProgress);
//   Core::EventManager::SendMessage(PatchProgress{{}, 0.5f});               // now, newest listener first
//   Core::EventManager::PostMessage(std::make_shared<PatchProgress>());     // in the next frame
//
// Without an explicit id, the id is the per-run identity of the message's class (its dynamic
// type for Send/Post); explicit ids share that integer space. A listener joins an id once
// (adding it again does nothing). Delivery runs the listeners present when it began, newest
// first; a listener removed during the delivery (itself or another) is not called afterwards,
// one added during it is called from the next message on.
//
// Posted messages are delivered by Update once the engine frame number has passed the frame
// they were posted in; due messages go newest first. The bus calls Update itself every frame
// from its own engine stage hook (FrameStage::Update, installed at its first use), so a
// message posted in frame n arrives in frame n + 1 whatever objects the scenes hold. A
// listener that throws stops that message's delivery and the exception propagates (the stage
// hook's is logged by the engine); in Update the message stays queued for the next call.
//
// Main thread only; no locks. State lives in one engine service state (reset by tests).
#include <cstdint>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "core/EventListener.h"
#include "core/IEventMessage.h"

namespace Core {

class EventManager {
public:
    class PostWrapper {
    public:
        std::int32_t PostFrame = 0;
        std::int32_t EventID = 0;
        std::shared_ptr<const IEventMessage> Message;
        void OnRelease() {
            PostFrame = 0;
            EventID = 0;
            Message = nullptr;
        }
    };

    static std::int32_t EventIdOf(std::type_index type) {
        return static_cast<std::int32_t>(type.hash_code());
    }
    template <class T>
    static std::int32_t EventIdOf() {
        return EventIdOf(std::type_index(typeid(T)));
    }

    template <class T>
    static void AddListener(const EventListener& listener) {
        AddListener(std::type_index(typeid(T)), listener);
    }
    static void AddListener(std::type_index eventType, const EventListener& listener) {
        NameEvent(EventIdOf(eventType), eventType.name());
        AddListener(EventIdOf(eventType), listener);
    }
    static void AddListener(std::int32_t eventId, const EventListener& listener);

    template <class T>
    static void RemoveListener(const EventListener& listener) {
        RemoveListener(EventIdOf<T>(), listener);
    }
    static void RemoveListener(std::type_index eventType, const EventListener& listener) {
        RemoveListener(EventIdOf(eventType), listener);
    }
    static void RemoveListener(std::int32_t eventId, const EventListener& listener);

    static void SendMessage(const IEventMessage& message);
    static void SendMessage(std::int32_t eventId, const IEventMessage& message);
    static void PostMessage(std::shared_ptr<const IEventMessage> message);
    static void PostMessage(std::int32_t eventId, std::shared_ptr<const IEventMessage> message);

    static void Update();
    static void ClearListeners();

    // Diagnostics (the developer tool): each id with listeners, its listener count and the
    // mangled name of the message class it was joined by type (null when joined by number).
    struct ListenerSummary {
        std::int32_t eventId = 0;
        std::size_t listeners = 0;
        const char* typeName = nullptr;
    };
    static std::vector<ListenerSummary> ListenerSummaries();
    static std::size_t PendingPostCount();

private:
    friend struct EventManagerInspector;  // tests
    static int GetAllListenerCount();
    static void NameEvent(std::int32_t eventId, const char* typeName);
};

}  // namespace Core
