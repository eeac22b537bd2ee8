#pragma once
// SdkManager: routes analytics events and the forum page to the active store SDK binding.
// A behaviour singleton (Ins()); the active binding is the one App made (SetActiveSDK), and
// events go out only while it is the publisher binding (Type QOV). Main thread.
#include <map>
#include <memory>
#include <string>

#include "sdk/ISDKInterface.h"
#include "util/BehaviourSingleton.h"

namespace Core {

class SdkManager : public BehaviourSingleton<SdkManager> {
public:
    static void SetActiveSDK(std::shared_ptr<ISDKInterface> sdk);
    static ISDKInterface* ActiveSDK();

    void Init();
    bool IsInitialised() const { return m_initialised; }
    void ReportEvent(const std::string& cetengory, const std::string& actionName, const std::string& lable,
                     int num, const std::map<std::string, std::string>& parms = {});
    void LogTransactionEvent(const std::string& shopName, const std::string& transId, const std::string& sku,
                             double price, const std::string& currency);
    void OpenTapTapForum();

private:
    bool m_initialised = false;
};

}  // namespace Core
