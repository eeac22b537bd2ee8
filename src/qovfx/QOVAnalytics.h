#pragma once
// QOVAnalytics: the framework's analytics. Events and transactions go to the sandbox journal
// as "analytics event ..." and "analytics transaction ..." lines. Main thread.
#include <string>

namespace Qovfx {

class QOVAnalytics {
public:
    static void InitSDKs();
    static bool IsInitialised();
    static void LogEvent(const std::string& category, const std::string& action, const std::string& label,
                         int value);
    static void LogTransaction(const std::string& itemName, const std::string& transactionId,
                               const std::string& sku, double price, const std::string& currency);
};

}  // namespace Qovfx
