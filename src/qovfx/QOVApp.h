#pragma once
// QOVApp: the framework's app layer. After Init it holds the signed-in account's id and
// session (empty until the account service signs one in). Main thread.
#include <string>

namespace Qovfx {

class QOVApp {
public:
    static void Init();
    static bool IsInitialised();
    static std::string AccountId();
    static std::string Session();
    // The account service sets and clears the current account.
    static void SetAccount(std::string accountId, std::string session);
};

}  // namespace Qovfx
