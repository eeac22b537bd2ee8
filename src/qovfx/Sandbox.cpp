/*
 * Keeps the settings that decide how the simulated framework services answer, together with a
 * journal of what they did. A document travels from LoadFile through Configure to Parse, which
 * checks it and builds a complete configuration before anything is replaced. The readers report
 * bad input by throwing, and Configure and State turn that into an error text or a log line. All
 * access goes through State, whose first call tries the built-in document, so later settings
 * replace that one and are not overwritten by it.
 */
#include "qovfx/Sandbox.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/JsonParse.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/ServiceState.h"

namespace Qovfx {
namespace {

struct SandboxState {
    SandboxConfig config;
    // Says that loading the built-in document was tried, not that it succeeded.
    bool configured = false;
    // The number last handed out, so the first id is "sandbox-1".
    std::uint64_t transactions = 0;
    std::vector<std::string> journal;
};

Engine::ServiceState<SandboxState> s_state;

// Readers that say where a document went wrong.
[[noreturn]] void Refuse(const std::string& where, const std::string& what) {
    // Callers extend the place as they descend, which gives texts like
    // "sandbox.accounts[2].openId: must be a string".
    throw std::invalid_argument(where + ": " + what);
}

// Null means the key is missing, and the readers then use their fallback. A key written with a
// JSON null is present, so it fails their type checks instead. The pointer leads into the document
// and must not outlive it.
const Engine::Json* Member(const Engine::Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The fallback replaces a missing key, not an empty text. With no fallback given, a missing key
// and "" look the same, which is how required texts such as openId and sku are tested with a
// single empty() check.
std::string Text(const Engine::Json& object, const char* key, const std::string& where,
                 std::string fallback = {}) {
    const Engine::Json* value = Member(object, key);
    if (!value) return fallback;
    if (!value->is_string()) Refuse(where + "." + key, "must be a string");
    return value->get<std::string>();
}

bool Flag(const Engine::Json& object, const char* key, const std::string& where, bool fallback) {
    const Engine::Json* value = Member(object, key);
    if (!value) return fallback;
    if (!value->is_boolean()) Refuse(where + "." + key, "must be true or false");
    return value->get<bool>();
}

// The bounds apply to a written value and not to the fallback, so a caller can pass a fallback
// outside them to recognise a missing key. A number written with a fraction is refused, not
// rounded.
std::int64_t Whole(const Engine::Json& object, const char* key, const std::string& where,
                   std::int64_t fallback, std::int64_t low = INT32_MIN, std::int64_t high = INT32_MAX) {
    const Engine::Json* value = Member(object, key);
    if (!value) return fallback;
    if (!value->is_number_integer()) Refuse(where + "." + key, "must be a whole number");
    const std::int64_t n = value->get<std::int64_t>();
    if (n < low || n > high) Refuse(where + "." + key, "out of range");
    return n;
}

float Seconds(const Engine::Json& object, const char* key, const std::string& where, float fallback) {
    const Engine::Json* value = Member(object, key);
    if (!value) return fallback;
    if (!value->is_number()) Refuse(where + "." + key, "must be a number");
    const double s = value->get<double>();
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(s >= 0 && s <= 3600)) Refuse(where + "." + key, "must lie in 0..3600 seconds");
    return static_cast<float>(s);
}

const Engine::Json& Array(const Engine::Json& object, const char* key, const std::string& where) {
    // Static because a reference is returned: a missing list reads as this shared empty one, and
    // the caller's loop simply runs zero times.
    static const Engine::Json empty = Engine::Json::array();
    const Engine::Json* value = Member(object, key);
    if (!value) return empty;
    if (!value->is_array()) Refuse(where + "." + key, "must be an array");
    return *value;
}

void RequireObject(const Engine::Json& value, const std::string& where) {
    if (!value.is_object()) Refuse(where, "must be an object");
}

// Code and message fall back separately: for a login provider, {"code": 7} gives code 7 with the
// text "login failed".
QOVError ReadError(const Engine::Json& object, const std::string& where, QOVError fallback) {
    const Engine::Json* value = Member(object, "error");
    if (!value) return fallback;
    RequireObject(*value, where + ".error");
    return QOVError{Whole(*value, "code", where + ".error", fallback.code, INT64_MIN, INT64_MAX),
                    Text(*value, "message", where + ".error", fallback.message)};
}

bool ReadOutcome(const Engine::Json& object, const std::string& where) {
    const std::string outcome = Text(object, "outcome", where, "success");
    if (outcome == "success") return true;
    if (outcome == "fail") return false;
    // Refuse does not return, so this path needs no return value.
    Refuse(where + ".outcome", "must be \"success\" or \"fail\"");
}

// Missing members describe an adult of 18 with a valid id card who may play (reason 0). The limits
// on reason and timeHint match the framework's numbering, so a state outside it stops the whole
// document.
FCMState ReadFcmState(const Engine::Json& object, const std::string& where) {
    FCMState s;
    s.idCardValid = Flag(object, "idCardValid", where, true);
    s.reason = static_cast<int>(Whole(object, "reason", where, 0, -1, 6));
    s.timePlayed = Whole(object, "timePlayed", where, 0, 0, INT64_MAX);
    s.timeRemains = Whole(object, "timeRemains", where, 0, 0, INT64_MAX);
    s.age = static_cast<int>(Whole(object, "age", where, 18, 0, 200));
    s.tip = Text(object, "tip", where);
    s.timeHint = static_cast<int>(Whole(object, "timeHint", where, 0, 0, 4));
    return s;
}

// Builds the result in a local value and throws at the first fault, so a caller gets a complete
// configuration or none. Missing sections keep SandboxConfig's defaults. Unknown members are
// ignored, except in "devTool".
SandboxConfig Parse(const Engine::Json& document) {
    RequireObject(document, "sandbox");
    if (Text(document, "format", "sandbox") != "qovfx-sandbox")
        Refuse("sandbox.format", "must be \"qovfx-sandbox\"");
    const std::int64_t version = Whole(document, "version", "sandbox", -1);
    if (version != Sandbox::FORMAT_VERSION)
        Refuse("sandbox.version", "must be " + std::to_string(Sandbox::FORMAT_VERSION));
    SandboxConfig c;
    c.latencySeconds = Seconds(document, "latencySeconds", "sandbox", c.latencySeconds);
    const Engine::Json& providers = Array(document, "loginProviders", "sandbox");
    for (std::size_t i = 0; i < providers.size(); ++i) {
        const std::string where = "sandbox.loginProviders[" + std::to_string(i) + "]";
        const Engine::Json& p = providers[i];
        RequireObject(p, where);
        // The fallback of -1 lies outside the accepted range, so a negative number here can only
        // mean a missing key; a written -1 has already been refused as out of range.
        const auto number = static_cast<int>(Whole(p, "provider", where, -1, 0, INT32_MAX));
        if (number < 0) Refuse(where + ".provider", "is required");
        SandboxLoginProvider provider;
        provider.name = Text(p, "name", where);
        provider.success = ReadOutcome(p, where);
        // Read whatever the outcome is, so a malformed error is refused even for a provider that
        // succeeds.
        provider.error = ReadError(p, where, {1001, "login failed"});
        provider.openId = Text(p, "openId", where, "open-" + std::to_string(number));
        provider.nickname = Text(p, "nickname", where, "Player");
        // Negative stands for no delay of its own; Latency then gives the sandbox-wide one. A
        // written value cannot be negative.
        provider.latencySeconds = Seconds(p, "latencySeconds", where, -1);
        // A provider number listed twice keeps the later entry, replaced as a whole and not
        // merged.
        c.loginProviders[number] = provider;
    }
    const Engine::Json& accounts = Array(document, "accounts", "sandbox");
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const std::string where = "sandbox.accounts[" + std::to_string(i) + "]";
        const Engine::Json& a = accounts[i];
        RequireObject(a, where);
        const std::string openId = Text(a, "openId", where);
        if (openId.empty()) Refuse(where + ".openId", "is required");
        SandboxAccount account;
        // The open id supplies the missing names: "abc" gives "account-abc" and "session-abc".
        account.accountId = Text(a, "accountId", where, "account-" + openId);
        account.session = Text(a, "session", where, "session-" + openId);
        account.signinSuccess = Flag(a, "signin", where, true);
        account.error = ReadError(a, where, {2001, "sign-in failed"});
        // An empty "fcm" object is not the same as none: it sets isRequired to true, while without
        // the object the record stays as SandboxAccount creates it.
        if (const Engine::Json* fcm = Member(a, "fcm")) {
            RequireObject(*fcm, where + ".fcm");
            account.fcm.isIDValid = Flag(*fcm, "isIDValid", where + ".fcm", false);
            account.fcm.isRequired = Flag(*fcm, "isRequired", where + ".fcm", true);
            account.fcm.age = static_cast<int>(Whole(*fcm, "age", where + ".fcm", 0, 0, 200));
            account.fcm.onlineTotal = Whole(*fcm, "onlineTotal", where + ".fcm", 0, 0, INT64_MAX);
        }
        c.accounts[openId] = account;
    }
    if (const Engine::Json* fast = Member(document, "signinFast")) {
        RequireObject(*fast, "sandbox.signinFast");
        // With the outcome "fail" the open id is not read at all, and the configuration keeps its
        // default.
        if (ReadOutcome(*fast, "sandbox.signinFast"))
            c.signinFastOpenId = Text(*fast, "openId", "sandbox.signinFast");
    }
    const Engine::Json& identities = Array(document, "identityChecks", "sandbox");
    for (std::size_t i = 0; i < identities.size(); ++i) {
        const std::string where = "sandbox.identityChecks[" + std::to_string(i) + "]";
        RequireObject(identities[i], where);
        c.identities.push_back({Text(identities[i], "name", where), Text(identities[i], "id", where)});
    }
    if (const Engine::Json* fcm = Member(document, "antiAddiction")) {
        RequireObject(*fcm, "sandbox.antiAddiction");
        const Engine::Json& steps = Array(*fcm, "states", "sandbox.antiAddiction");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string where = "sandbox.antiAddiction.states[" + std::to_string(i) + "]";
            RequireObject(steps[i], where);
            SandboxFcmStep step{Whole(steps[i], "afterPlayedSeconds", where, 0, 0, INT64_MAX),
                                ReadFcmState(steps[i], where)};
            // Strict growth gives every play time one latest state: 0, 600, 1200 passes, but 0,
            // 600, 600 is refused at the third. The first state has no predecessor and may start
            // above 0.
            if (!c.fcmSteps.empty() && step.afterPlayedSeconds <= c.fcmSteps.back().afterPlayedSeconds)
                Refuse(where + ".afterPlayedSeconds", "must grow from one state to the next");
            c.fcmSteps.push_back(step);
        }
    }
    if (const Engine::Json* limit = Member(document, "payLimit")) {
        RequireObject(*limit, "sandbox.payLimit");
        const std::string outcome = Text(*limit, "outcome", "sandbox.payLimit", "allow");
        if (outcome != "allow" && outcome != "refuse")
            Refuse("sandbox.payLimit.outcome", "must be \"allow\" or \"refuse\"");
        c.payLimitAllows = outcome == "allow";
        // Filled even when payments are allowed, so switching payLimitAllows off later through
        // MutableConfig finds an error ready.
        c.payLimitError = {Whole(*limit, "code", "sandbox.payLimit", 1050, INT64_MIN, INT64_MAX),
                           Text(*limit, "message", "sandbox.payLimit", "pay limit reached")};
    }
    const Engine::Json& purchases = Array(document, "purchases", "sandbox");
    for (std::size_t i = 0; i < purchases.size(); ++i) {
        const std::string where = "sandbox.purchases[" + std::to_string(i) + "]";
        const Engine::Json& p = purchases[i];
        RequireObject(p, where);
        const std::string sku = Text(p, "sku", where);
        if (sku.empty()) Refuse(where + ".sku", "is required");
        SandboxPurchase purchase;
        // The outcome is settled first because it chooses the default error that ReadError may
        // then override.
        const std::string outcome = Text(p, "outcome", where, "success");
        if (outcome == "success") {
            purchase.outcome = PurchaseOutcome::Success;
        } else if (outcome == "cancel") {
            purchase.outcome = PurchaseOutcome::Cancel;
            purchase.error = {2, "purchase cancelled"};
        } else if (outcome == "networkError") {
            purchase.outcome = PurchaseOutcome::NetworkError;
            purchase.error = {-1001, "network error"};
        } else if (outcome == "fail") {
            purchase.outcome = PurchaseOutcome::Fail;
            purchase.error = {3001, "purchase failed"};
        } else {
            Refuse(where + ".outcome", "must be \"success\", \"cancel\", \"networkError\" or \"fail\"");
        }
        // Parts left out keep the outcome's own values: a cancelled purchase with {"message":
        // "closed"} still has code 2.
        purchase.error = ReadError(p, where, purchase.error);
        purchase.validated = static_cast<int>(Whole(p, "validated", where, 1));
        c.purchases[sku] = purchase;
    }
    if (const Engine::Json* report = Member(document, "paySuccessReport")) {
        RequireObject(*report, "sandbox.paySuccessReport");
        c.paySuccessReportSucceeds = ReadOutcome(*report, "sandbox.paySuccessReport");
    }
    if (const Engine::Json* runtime = Member(document, "runtimeConfig")) {
        RequireObject(*runtime, "sandbox.runtimeConfig");
        for (const auto& [key, value] : runtime->items()) {
            // Numbers and flags must be written as texts: "5" is accepted, 5 is refused.
            if (!value.is_string()) Refuse("sandbox.runtimeConfig." + key, "must be a string");
            c.runtimeConfig[key] = value.get<std::string>();
        }
    }
    if (const Engine::Json* common = Member(document, "commonConfig")) {
        RequireObject(*common, "sandbox.commonConfig");
        for (const auto& [section, keys] : common->items()) {
            RequireObject(keys, "sandbox.commonConfig." + section);
            for (const auto& [key, value] : keys.items()) {
                if (!value.is_string())
                    Refuse("sandbox.commonConfig." + section + "." + key, "must be a string");
                // The section is created by its first key, so a section without keys leaves no
                // entry.
                c.commonConfig[section][key] = value.get<std::string>();
            }
        }
    }
    if (const Engine::Json* devTool = Member(document, "devTool")) {
        RequireObject(*devTool, "sandbox.devTool");
        for (const auto& [key, value] : devTool->items()) {
            // Stricter than the other sections: a misspelt "enable" is reported, where ignoring it
            // would silently leave the tool off.
            if (key != "enabled" && key != "port") Refuse("sandbox.devTool." + key, "is not an option");
        }
        c.devTool.enabled = Flag(*devTool, "enabled", "sandbox.devTool", false);
        // Port 0 is accepted and asks for any free port.
        c.devTool.port = static_cast<int>(
            Whole(*devTool, "port", "sandbox.devTool", DevToolOptions::DEFAULT_PORT, 0, 65535));
    }
    return c;
}

SandboxState& State() {
    SandboxState& state = s_state.Get();
    if (!state.configured) {
        // Set before the attempt, so a refused built-in document is logged once and not parsed
        // again on every access. The assignment below happens after Parse has returned, so a
        // refusal leaves the default configuration whole.
        state.configured = true;
        if (const auto document = Engine::Resources::LoadJson("QovfxSandbox")) {
            try {
                state.config = Parse(*document);
            } catch (const std::exception& e) {
                Engine::Debug::LogError(std::string("Qovfx sandbox: built-in configuration refused: ") +
                                        e.what());
            }
        }
    }
    return state;
}

}  // namespace

// Replaces the whole configuration and merges nothing; the journal and the transaction count carry
// on. On failure the settings in force stay as they were, and error says which member was refused.
// On success error is not touched.
bool Sandbox::Configure(const Engine::Json& document, std::string& error) {
    try {
        SandboxConfig config = Parse(document);
        // Fetched before the assignment: a first call loads the built-in document here, and the
        // new configuration then replaces it. Done the other way round, the built-in one would
        // win.
        SandboxState& state = State();
        state.config = std::move(config);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool Sandbox::LoadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string parseError;
    const Engine::Json document = Engine::TryParseJson(text.str(), parseError);
    // A syntax error comes back as a discarded value with its text in parseError, so it is told
    // apart from a document that parses but breaks the format.
    if (document.is_discarded()) {
        error = path + ": not JSON: " + parseError;
        return false;
    }
    if (!Configure(document, error)) {
        // Configure has already filled error; the path goes in front, as in "a.json:
        // sandbox.format: must be ...".
        error = path + ": " + error;
        return false;
    }
    return true;
}

const SandboxConfig& Sandbox::Config() {
    return State().config;
}

// Changes made through this reference skip Parse's checks, so the caller must keep its rules, such
// as growing afterPlayedSeconds. They last until the next successful Configure.
SandboxConfig& Sandbox::MutableConfig() {
    return State().config;
}

float Sandbox::Latency(float specific) {
    // Zero is a real choice and means no delay; a negative value selects the shared latency.
    return specific >= 0 ? specific : Config().latencySeconds;
}

std::string Sandbox::NextTransactionId() {
    // Counts up before use and is not reset by Configure, so ids stay distinct when the
    // configuration changes within one state.
    return "sandbox-" + std::to_string(++State().transactions);
}

void Sandbox::Record(std::string line) {
    State().journal.push_back(std::move(line));
}

// The reference shows lines recorded later as well, but a Record call may move the stored texts,
// so do not keep iterators or references to single lines across one.
const std::vector<std::string>& Sandbox::Journal() {
    return State().journal;
}

}  // namespace Qovfx
