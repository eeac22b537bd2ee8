/*
 * Plays the store for purchases, using the sandbox configuration for outcomes. Init stores the
 * product list at once but reports ready only after a delay; purchases are judged when their own
 * delay ends, against the list and flag of that moment. Each purchase ends in one result, one
 * journal line and the callback, if given. Transactions marked as processed are kept in a list
 * that can be read back.
 */
#include "qovfx/QOVIAP.h"

#include <algorithm>

#include "async/Await.h"
#include "engine/ServiceState.h"
#include "qovfx/Later.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {
namespace {
struct IapState {
    bool initialised = false;
    std::vector<IAPProduct> products;
    std::vector<std::string> processed;
};
Engine::ServiceState<IapState> s_state;
}  // namespace

void QOVIAP::Init(std::vector<IAPProduct> products, std::function<void()> onInitialised, int delayTime_ms) {
    IapState& state = s_state.Get();
    state.products = std::move(products);
    // The requested delay is added to the sandbox latency: 1500 ms becomes 1.5 s plus latency. A
    // negative value counts as 0.
    const float delay = static_cast<float>(std::max(delayTime_ms, 0)) / 1000.0f;
    Detail::Later(delay + Sandbox::Latency(), [callback = std::move(onInitialised)] {
        s_state.Get().initialised = true;
        Sandbox::Record("iap ready with " + std::to_string(s_state.Get().products.size()) + " products");
        if (callback) callback();
    });
}

bool QOVIAP::IsInitialised() {
    return s_state.Get().initialised;
}

void QOVIAP::SetIAPProducts(std::vector<IAPProduct> products, bool emitEvent) {
    s_state.Get().products = std::move(products);
    // emitEvent only decides whether a journal line is written; the list is replaced either way.
    if (emitEvent) Sandbox::Record("iap products " + std::to_string(s_state.Get().products.size()));
}

// Gives the live list, not a copy: Init and SetIAPProducts replace its contents, so do not keep
// iterators into it.
const std::vector<IAPProduct>& QOVIAP::Products() {
    return s_state.Get().products;
}

void QOVIAP::RefreshProducts(int paymentProvider) {
    Sandbox::Record("iap refresh " + std::to_string(paymentProvider));
}

void QOVIAP::PurchaseProduct(int paymentProvider, const std::string& sku,
                             const std::map<std::string, std::string>*, PurchaseCallback callback) {
    Detail::Later(Sandbox::Latency(), [paymentProvider, sku, callback = std::move(callback)] {
        // The state is read here, after the latency, so a purchase requested just before Init
        // finishes can still succeed if the ready answer comes first.
        const IapState& state = s_state.Get();
        QOVResult<IAPDeal> result;
        const bool listed = std::any_of(state.products.begin(), state.products.end(),
                                        [&](const IAPProduct& p) { return p.sku == sku; });
        // The initialised test comes before the product test, so a store that is not ready gives
        // 4001 even for an unknown sku.
        if (!state.initialised) {
            result.error = {4001, "purchases are not initialised"};
        } else if (!listed) {
            result.error = {4004, "unknown product " + sku};
        } else {
            const auto& purchases = Sandbox::Config().purchases;
            const auto it = purchases.find(sku);
            // A listed product without a configured purchase uses the defaults of SandboxPurchase.
            const SandboxPurchase purchase = it == purchases.end() ? SandboxPurchase{} : it->second;
            if (purchase.outcome == PurchaseOutcome::Success) {
                result.success = true;
                // The transaction id is drawn only on success, so failed purchases use up none.
                result.data = {sku, Sandbox::NextTransactionId(), purchase.validated};
            } else {
                result.error = purchase.error;
            }
        }
        Sandbox::Record(
            "purchase " + std::to_string(paymentProvider) + " " + sku + " " +
            (result.success ? "ok " + result.data.TransactionID : "failed " + result.error.ToString()));
        if (callback) callback(result);
    });
}

Async::Task<QOVResult<QOVIAP::Verifier>> QOVIAP::GetAccountVerifier(std::string accountId) {
    auto wait = Async::Delay(Sandbox::Latency());  // named: GCC 12 may destroy an awaited temporary twice
    co_await wait;
    QOVResult<Verifier> result;
    result.success = true;
    // Succeeds for whatever account id is given; it is not compared with the signed-in account.
    result.data = Verifier(accountId);
    co_return result;
}

Async::Task<QOVResult<QOVNone>> QOVIAP::Verifier::MarkProcessed(
    std::vector<std::string> transactionIds) const {
    auto wait = Async::Delay(Sandbox::Latency());  // named: GCC 12 may destroy an awaited temporary twice
    co_await wait;
    // The state is fetched after the wait, so no reference is held across the suspension. The ids
    // are appended in order without a check for duplicates, so marking one twice lists it twice.
    auto& processed = s_state.Get().processed;
    processed.insert(processed.end(), transactionIds.begin(), transactionIds.end());
    co_return QOVResult<QOVNone>{true, {}, {}};
}

const std::vector<std::string>& QOVIAP::ProcessedTransactions() {
    return s_state.Get().processed;
}

}  // namespace Qovfx
