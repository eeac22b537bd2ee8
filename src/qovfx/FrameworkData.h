#pragma once
// QOV_frameworkData: the anti-addiction records the store SDK bridge keeps for the game. The
// bridge makes one of each and updates it in place, so the game may hold on to them.
#include <cstdint>
#include <string>

namespace QOV_frameworkData {

// The sign-in's anti-addiction record.
class LoginFCMData {
public:
    bool isIDValid() const { return m_isIDValid; }
    void isIDValid(bool value) { m_isIDValid = value; }
    bool isRequired() const { return m_isRequired; }
    void isRequired(bool value) { m_isRequired = value; }
    int age() const { return m_age; }
    void age(int value) { m_age = value; }
    std::int64_t onlineTotal() const { return m_onlineTotal; }
    void onlineTotal(std::int64_t value) { m_onlineTotal = value; }

private:
    bool m_isIDValid = false;
    bool m_isRequired = false;
    int m_age = 0;
    std::int64_t m_onlineTotal = 0;
};

// The current anti-addiction state. reason: -1 internalError, 0 none (may play), 1 notInit,
// 2 notRunning, 3 timeInvalid, 4 userAuthInvalid, 5 outOfTimeRange, 6 noGameTime. timeHint:
// 0 None, 1 Less_Five_Min, 2 Less_Two_Min, 3 Less_One_Min, 4 OverTime.
struct FCMStateResponse {
    bool idCardValid = false;
    int reason = 0;
    std::int64_t timePlayed = 0;
    std::int64_t timeRemains = 0;
    int age = 0;
    std::string tip;
    int timeHint = 0;
};

}  // namespace QOV_frameworkData
