#pragma once
// A handler that a SendAndWait awaits: done when its response arrives or TIMEOUT_TIME seconds
// (scaled game time) pass. MoveNext answers true while the wait goes on. One SendAndWait at a
// time per object; each CheckTimeout re-arms the timer. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "network/JResponse.h"

namespace Network {

class Async2SyncResponse : public JResponse {
public:
    static constexpr float TIMEOUT_TIME = 3.0f;

    Async2SyncResponse(std::string requestName, std::string responseName);
    ~Async2SyncResponse() override;

    const std::string& ResponseName() const { return Name(); }
    const std::string& RequestName() const { return m_requestName; }
    std::optional<std::string> Result;
    bool IsTimeout() const { return m_isTimeout; }

    void OnResponse(const std::optional<std::string>& result) override;
    void CheckTimeout();
    void Timeout();

    // The pollable wait: true while not done.
    bool MoveNext() const { return !_isDone; }
    // Removes the timeout timer.
    void Reset();

private:
    std::string m_requestName;
    bool m_isTimeout = false;
    bool _isDone = false;
    std::int64_t _timeoutTimerGuid = 0;
    bool m_timerArmed = false;
};

}  // namespace Network
