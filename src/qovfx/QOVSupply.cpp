/*
 * Simulates the store's services. Pay-limit checks and payment reports are scheduled with
 * Detail::Later, then journal their outcome and call back; opening the forum only writes a journal
 * line, at once.
 */
#include "qovfx/QOVSupply.h"

#include "engine/ServiceState.h"
#include "qovfx/Later.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {
namespace {
struct SupplyState {
    bool initialised = false;
};
Engine::ServiceState<SupplyState> s_state;
}  // namespace

void QOVSupply::Init() {
    s_state.Get().initialised = true;
}

bool QOVSupply::IsInitialised() {
    return s_state.Get().initialised;
}

void QOVSupply::TapTapAntiAddiction::CheckPayLimit(int amount, PayCallback callback) {
    Detail::Later(Sandbox::Latency(), [amount, callback = std::move(callback)] {
        // Read when the answer is due, not when the check was asked for, so a configuration
        // changed during the wait decides the outcome. The amount only appears in the journal
        // line.
        const SandboxConfig& config = Sandbox::Config();
        Sandbox::Record("pay limit " + std::to_string(amount) +
                        (config.payLimitAllows ? " allowed" : " refused"));
        if (callback)
            callback(config.payLimitAllows, config.payLimitAllows ? QOVError{} : config.payLimitError);
    });
}

void QOVSupply::TapTapAntiAddiction::PaySuccess(int amount, PayCallback callback) {
    Detail::Later(Sandbox::Latency(), [amount, callback = std::move(callback)] {
        const bool ok = Sandbox::Config().paySuccessReportSucceeds;
        Sandbox::Record("pay report " + std::to_string(amount) + (ok ? " ok" : " failed"));
        // The line is journaled first, so it precedes whatever the callback records, and it is
        // written even with an empty callback.
        if (callback) callback(ok, ok ? QOVError{} : QOVError{5001, "report failed"});
    });
}

void QOVSupply::TapTapForum::OpenTapTapForum(bool orientVertical) {
    Sandbox::Record(orientVertical ? "forum vertical" : "forum horizontal");
}

}  // namespace Qovfx
