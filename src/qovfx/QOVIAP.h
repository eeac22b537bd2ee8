#pragma once
// QOVIAP: the framework's in-app purchases. Init starts the service with a product list;
// SetIAPProducts replaces the list. PurchaseProduct answers after the sandbox latency with the
// sandbox's outcome for the sku (success with a fresh transaction id and the configured
// validation value, cancel, network error or failure); an sku outside the list, or a purchase
// before Init, fails. GetAccountVerifier then MarkProcessed acknowledge finished deals.
// Main thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "async/Task.h"
#include "qovfx/QovfxTypes.h"

namespace Qovfx {

class QOVIAP {
public:
    using PurchaseCallback = std::function<void(const QOVResult<IAPDeal>&)>;

    // The acknowledgement side of one account's deals.
    class Verifier {
    public:
        explicit Verifier(std::string accountId = {}) : m_accountId(std::move(accountId)) {}
        Async::Task<QOVResult<QOVNone>> MarkProcessed(std::vector<std::string> transactionIds) const;
        const std::string& accountId() const { return m_accountId; }

    private:
        std::string m_accountId;
    };

    static void Init(std::vector<IAPProduct> products, std::function<void()> onInitialised, int delayTime_ms);
    static bool IsInitialised();
    static void SetIAPProducts(std::vector<IAPProduct> products, bool emitEvent);
    static const std::vector<IAPProduct>& Products();
    static void RefreshProducts(int paymentProvider);
    static void PurchaseProduct(int paymentProvider, const std::string& sku,
                                const std::map<std::string, std::string>* extra, PurchaseCallback callback);
    // Coroutines take their arguments by value: they outlive the caller's expression.
    static Async::Task<QOVResult<Verifier>> GetAccountVerifier(std::string accountId);
    // Transaction ids acknowledged so far, in order.
    static const std::vector<std::string>& ProcessedTransactions();
};

}  // namespace Qovfx
