/*
 * Keeps the active SDK binding in file-level service state and forwards analytics calls to it.
 * SetActiveSDK takes a share in the binding and ActiveSDK lends a raw pointer, which callers
 * should not keep across a replacement. Events and transactions are dropped when PublisherSdk
 * returns null, but the forum page goes through a static function and needs no active binding.
 */
#include "sdk/SdkManager.h"

#include "engine/ServiceState.h"
#include "sdk/QOVSDK.h"

namespace Core {
namespace {
struct ActiveSdkState {
    std::shared_ptr<ISDKInterface> sdk;
};
Engine::ServiceState<ActiveSdkState> s_state;

// Returns null both when no binding is set and when the active one has another type.
QOVSDK* PublisherSdk() {
    ISDKInterface* sdk = SdkManager::ActiveSDK();
    return sdk && sdk->Type() == SDKType::QOV ? dynamic_cast<QOVSDK*>(sdk) : nullptr;
}
}  // namespace

void SdkManager::SetActiveSDK(std::shared_ptr<ISDKInterface> sdk) {
    s_state.Get().sdk = std::move(sdk);
}

ISDKInterface* SdkManager::ActiveSDK() {
    return s_state.Get().sdk.get();
}

void SdkManager::Init() {
    m_initialised = true;
}

void SdkManager::ReportEvent(const std::string& cetengory, const std::string& actionName,
                             const std::string& lable, int num, const std::map<std::string, std::string>&) {
    if (QOVSDK* sdk = PublisherSdk()) sdk->LogEvnet(cetengory, actionName, lable, num);
}

void SdkManager::LogTransactionEvent(const std::string& shopName, const std::string& transId,
                                     const std::string& sku, double price, const std::string& currency) {
    if (QOVSDK* sdk = PublisherSdk()) sdk->LogTransaction(shopName, transId, sku, price, currency);
}

void SdkManager::OpenTapTapForum() {
    QOVSDK::OpenTapTapForum(true);
}

}  // namespace Core
