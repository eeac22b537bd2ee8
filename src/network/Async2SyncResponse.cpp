/*
 * Makes a response pollable: CheckTimeout starts a wait, and either OnResponse or Timeout ends it
 * by setting `_isDone`.
 */
#include "network/Async2SyncResponse.h"

#include "network/NetPlatform.h"

namespace Network {

Async2SyncResponse::Async2SyncResponse(std::string requestName, std::string responseName)
    : JResponse(std::move(responseName)), m_requestName(std::move(requestName)) {}

Async2SyncResponse::~Async2SyncResponse() {
    Reset();
}

void Async2SyncResponse::Reset() {
    // The flag, not the id, tells whether a timer is pending, so repeated calls remove it once.
    if (m_timerArmed) Platform::RemoveTimer(_timeoutTimerGuid);
    m_timerArmed = false;
}

void Async2SyncResponse::CheckTimeout() {
    Reset();
    m_isTimeout = false;
    _isDone = false;
    // The destructor removes the timer, so `this` is alive whenever it fires.
    _timeoutTimerGuid = Platform::Delay(TIMEOUT_TIME, [this] { Timeout(); });
    m_timerArmed = true;
}

void Async2SyncResponse::OnResponse(const std::optional<std::string>& result) {
    Reset();
    Result = result;
    m_isTimeout = false;
    _isDone = true;
}

void Async2SyncResponse::Timeout() {
    // The timer has just fired, so Reset has nothing left to remove.
    m_timerArmed = false;
    m_isTimeout = true;
    _isDone = true;
}

}  // namespace Network
