/*
 * Reads the event manager's listener summaries at each draw, adds them up for the headline and
 * prints one row per event id, with compiler type names turned into readable ones.
 */
#include "devtoolpages/EventsPage.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "core/EventManager.h"

namespace QOV::DevTool::Framework {
namespace {
std::string Demangle(const char* name) {
    // A summary without a type name comes from a listener joined by id alone.
    if (!name) return "(joined by id)";
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer must release it with free,
    // not delete. A name it cannot decode is shown as it is.
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}
}  // namespace

void EventsPage::Draw() {
    const auto summaries = Core::EventManager::ListenerSummaries();
    std::size_t total = 0;
    for (const auto& s : summaries)
        total += s.listeners;
    CardBegin("Event listeners");
    Text(std::to_string(total) + " listeners on " + std::to_string(summaries.size()) + " events, " +
         std::to_string(Core::EventManager::PendingPostCount()) + " posted messages waiting")
        .xid("event-summary");
    for (const auto& s : summaries) {
        Text(Demangle(s.typeName) + " (id " + std::to_string(s.eventId) + "): " + std::to_string(s.listeners),
             "small")
            .xid("event-" + std::to_string(s.eventId));
    }
    CardEnd();
}

}  // namespace QOV::DevTool::Framework
