#pragma once
// Sandbox: where the publisher framework's answers come from on this platform.
//
//   Qovfx::Sandbox::Configure(Engine::Json::parse(text));   // or LoadFile(path)
//   ... framework calls answer from the configuration ...
//   Qovfx::Sandbox::Journal();                              // what the game asked for
//
// A configuration (docs/QOVFX.md, format "qovfx-sandbox" version 1) says how each login
// provider, account, identity check, anti-addiction state, pay-limit check and purchase turns
// out and how long the answer takes (seconds of game time). Without one, the built-in resource
// "QovfxSandbox" is read on first use, and failing that every operation answers with defaults
// (logins and purchases succeed). Configure validates the whole document and keeps the
// previous configuration when it is refused. The journal lists the side effects the framework
// would have on a phone (toasts, forum pages, analytics events, purchases, logouts), one line
// each, for tests and the developer tool. Main thread only; Runtime::ResetForTests clears it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Json.h"
#include "qovfx/DevToolOptions.h"
#include "qovfx/QovfxTypes.h"

namespace Qovfx {

struct SandboxLoginProvider {
    std::string name;
    bool success = true;
    QOVError error;
    std::string openId;
    std::string nickname;
    float latencySeconds = -1;  // < 0: the configuration's default
};

struct SandboxAccount {
    std::string accountId;
    std::string session;
    bool signinSuccess = true;
    QOVError error;
    FCMRecord fcm;
};

struct SandboxIdentity {
    std::string name;
    std::string id;
};

struct SandboxFcmStep {
    std::int64_t afterPlayedSeconds = 0;  // the state holds once this much play time passed
    FCMState state;
};

enum class PurchaseOutcome { Success, Cancel, NetworkError, Fail };

struct SandboxPurchase {
    PurchaseOutcome outcome = PurchaseOutcome::Success;
    int validated = 1;
    QOVError error;
};

struct SandboxConfig {
    float latencySeconds = 0.05f;
    std::map<int, SandboxLoginProvider> loginProviders;  // missing provider: fails, code 404
    std::map<std::string, SandboxAccount> accounts;      // by open id; missing: made up
    std::optional<std::string> signinFastOpenId;         // none: fast sign-in fails
    std::vector<SandboxIdentity> identities;             // the verifiable name/number pairs
    std::vector<SandboxFcmStep> fcmSteps;                // ascending afterPlayedSeconds
    bool payLimitAllows = true;
    QOVError payLimitError;
    std::map<std::string, SandboxPurchase> purchases;  // by sku; missing: success
    bool paySuccessReportSucceeds = true;
    RuntimeConfigSet runtimeConfig;
    std::map<std::string, std::map<std::string, std::string>> commonConfig;  // section -> key -> text
    DevToolOptions devTool;
};

class Sandbox {
public:
    static constexpr int FORMAT_VERSION = 1;

    // Replaces the configuration; on a refused document returns false with the reason in error.
    static bool Configure(const Engine::Json& document, std::string& error);
    static bool LoadFile(const std::string& path, std::string& error);
    static const SandboxConfig& Config();
    static SandboxConfig& MutableConfig();  // tests adjust single answers

    static float Latency(float specific = -1);
    static std::string NextTransactionId();

    static void Record(std::string line);
    static const std::vector<std::string>& Journal();
};

}  // namespace Qovfx
