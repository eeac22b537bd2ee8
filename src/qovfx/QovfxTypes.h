#pragma once
// The records the publisher framework hands to its callers: errors, results, login and
// sign-in data, anti-addiction states, products and deals. Plain values, copied freely.
#include <cstdint>
#include <map>
#include <string>

namespace Qovfx {

struct QOVError {
    std::int64_t code = 0;
    std::string message;
    // "code: message", the form the bridge writes into its log lines.
    std::string ToString() const;
};

// The outcome of a framework operation: success with data, or an error.
template <class T>
struct QOVResult {
    bool success = false;
    QOVError error;
    T data{};
};

struct QOVNone {};

// What a login provider hands back after a successful login.
struct LoginUserData {
    int provider = 0;
    std::string openId;
    std::string nickname;
    std::string token;
};

// The account's anti-addiction record, as sign-in reports it.
struct FCMRecord {
    bool isIDValid = false;
    bool isRequired = false;
    int age = 0;
    std::int64_t onlineTotal = 0;
};

struct SigninData {
    std::string accountId;
    std::string session;
    FCMRecord fcm;
};

// The anti-addiction state (reason and timeHint carry the framework's numbering).
struct FCMState {
    bool idCardValid = false;
    int reason = 0;
    std::int64_t timePlayed = 0;
    std::int64_t timeRemains = 0;
    int age = 0;
    std::string tip;
    int timeHint = 0;
};

struct FCMSettings {
    bool autoRefreshAccount = true;
};

enum class IAPProductType { Consumable = 0, NonConsumable = 1, Subscription = 2 };

struct IAPProduct {
    std::string sku;
    std::string name;
    std::string description;
    double price = 0;
    std::string currencyCode;
    IAPProductType productType = IAPProductType::Consumable;
    std::string extra;
};

struct IAPDeal {
    std::string sku;
    std::string TransactionID;
    int Validated = 0;
};

using RuntimeConfigSet = std::map<std::string, std::string>;
// "{key=value, ...}" in key order.
std::string ToString(const RuntimeConfigSet& configuration);

}  // namespace Qovfx
