#pragma once
// The JSON channel: requests, responses and pushes as envelopes {"msg","result"}, matched to
// handlers by name alone (one handler per name), and the "heart" heartbeat answered on the
// receive worker at once.
//
// Main thread: registration, Send, SendAndResponse, SendAndWait, dispatch and the handler
// table. Receive worker (under the client lock): envelope parsing and the heartbeat reply. A
// body that is not a readable envelope fails the receive (RECV_ERROR) and closes the channel.
// Requests and dispatched responses are logged as yellow "Request:" / "Response:" lines.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "async/Task.h"
#include "network/Async2SyncResponse.h"
#include "network/JProtocol.h"
#include "network/JResponse.h"
#include "network/SocketChannel.h"

namespace Network {

class MainChannel : public SocketChannel {
public:
    using Result = std::optional<std::string>;

    explicit MainChannel(std::string channelName);
    ~MainChannel() override;

    void RegisterResponse(const std::string& responseName,
                          std::function<void(const Engine::Json&)> onResponse, bool isOnce);
    void RegisterResponse(const std::string& responseName, std::function<void(const Result&)> onResponse,
                          bool isOnce);
    void RegisterResponse(const std::string& responseName, std::function<void()> onResponse, bool isOnce);

    void SendAndResponse(const std::string& requestName, const std::string& responseName,
                         const Result& result, std::function<void(const Engine::Json&)> onResponse,
                         bool isOnce);
    void SendAndResponse(const std::string& requestName, const std::string& responseName,
                         const Result& result, std::function<void(const Result&)> onResponse, bool isOnce);
    void SendAndResponse(const std::string& requestName, const std::string& responseName,
                         const Result& result, std::function<void()> onResponse, bool isOnce);

    void UnRegisterResponse(const std::string& responseName);
    void UnRegisterResponse(const JResponse& response);

    void Send(const std::string& msg, const Result& result, bool isImmediate);
    // Completes with the response's payload, or after TIMEOUT_TIME with jr->IsTimeout() set
    // and whatever jr->Result held before.
    Async::Task<Result> SendAndWait(std::shared_ptr<Async2SyncResponse> jr, const Result& result);

    void OnRecvBodyAsync(std::span<const std::uint8_t> body) override;

    bool HasResponse(const std::string& responseName) const {
        return _onMsgResponseDic.count(responseName) > 0;
    }

private:
    void RegisterResponse(std::shared_ptr<JResponse> response, bool isOnce);
    void OnRecvPacket(const NetMessage& body);
    void OnRecv(const JProtocol& protocol);
    static Bytes ToBytes(const std::string& text);

    std::map<std::string, std::shared_ptr<JResponse>> _onMsgResponseDic;  // main thread only
    // Receive worker, under the client lock: the envelope being parsed and the last failure.
    JProtocol m_scratch;
    std::string m_parseError;
};

}  // namespace Network
