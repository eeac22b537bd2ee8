/*
 * Writes analytics calls straight to the sandbox journal as comma-joined lines, with no queue or
 * delay; the initialised flag is only reported, and logging works without it.
 */
#include "qovfx/QOVAnalytics.h"

#include "engine/ServiceState.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {
namespace {
struct AnalyticsState {
    bool initialised = false;
};
Engine::ServiceState<AnalyticsState> s_state;
}  // namespace

void QOVAnalytics::InitSDKs() {
    s_state.Get().initialised = true;
}

bool QOVAnalytics::IsInitialised() {
    return s_state.Get().initialised;
}

void QOVAnalytics::LogEvent(const std::string& category, const std::string& action, const std::string& label,
                            int value) {
    Sandbox::Record("analytics event " + category + "," + action + "," + label + "," + std::to_string(value));
}

// std::to_string gives the price six decimals, so 4.99 is recorded as "4.990000"; tests that
// compare journal lines depend on that form.
void QOVAnalytics::LogTransaction(const std::string& itemName, const std::string& transactionId,
                                  const std::string& sku, double price, const std::string& currency) {
    Sandbox::Record("analytics transaction " + itemName + "," + transactionId + "," + sku + "," +
                    std::to_string(price) + "," + currency);
}

}  // namespace Qovfx
