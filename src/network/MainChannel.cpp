#include "network/MainChannel.h"

#include <regex>

#include "network/NetPlatform.h"
#include "network/Packer.h"

namespace Network {

namespace {

// Request lines go to the log file and the developer tool's channel record: credentials in a
// payload (a sign-in's session, a token, a password) are masked there; the wire keeps them.
bool HasCredential(const std::string& result) {
    return result.find("\"session\"") != std::string::npos || result.find("\"token\"") != std::string::npos ||
           result.find("\"password\"") != std::string::npos;
}

std::string Masked(const std::string& result) {
    static const std::regex secret(R"re(("(?:session|token|password)"\s*:\s*)"(?:[^"\\]|\\.)*")re");
    return std::regex_replace(result, secret, "$1\"***\"");
}

std::string LogLine(const char* prefix, const std::string& msg, const std::optional<std::string>& result) {
    if (result && HasCredential(*result)) return prefix + msg + "  " + Masked(*result);
    return prefix + msg + "  " + result.value_or("");
}

}  // namespace

MainChannel::MainChannel(std::string channelName) : SocketChannel(std::move(channelName)) {
    OnRecvBytes = [this](const NetMessage& body) { OnRecvPacket(body); };
    m_recordBodies = false;
}

MainChannel::~MainChannel() {
    DetachConnection();
}

void MainChannel::RegisterResponse(std::shared_ptr<JResponse> response, bool isOnce) {
    if (!response) return;
    if (_onMsgResponseDic.count(response->Name())) {
        Platform::LogWarning("已存在相同的ResponseName: " + response->Name());
    }
    response->IsOnce = isOnce;
    _onMsgResponseDic[response->Name()] = std::move(response);
}

void MainChannel::RegisterResponse(const std::string& responseName,
                                   std::function<void(const Engine::Json&)> onResponse, bool isOnce) {
    auto response = std::make_shared<JsonDataResponse>(responseName);
    response->onResponse = std::move(onResponse);
    RegisterResponse(std::move(response), isOnce);
}

void MainChannel::RegisterResponse(const std::string& responseName,
                                   std::function<void(const Result&)> onResponse, bool isOnce) {
    auto response = std::make_shared<ClassResponse>(responseName);
    response->onResponse = std::move(onResponse);
    RegisterResponse(std::move(response), isOnce);
}

void MainChannel::RegisterResponse(const std::string& responseName, std::function<void()> onResponse,
                                   bool isOnce) {
    RegisterResponse(std::make_shared<EmptyResponse>(responseName, std::move(onResponse)), isOnce);
}

void MainChannel::SendAndResponse(const std::string& requestName, const std::string& responseName,
                                  const Result& result, std::function<void(const Engine::Json&)> onResponse,
                                  bool isOnce) {
    RegisterResponse(responseName, std::move(onResponse), isOnce);
    Send(requestName, result, false);
}

void MainChannel::SendAndResponse(const std::string& requestName, const std::string& responseName,
                                  const Result& result, std::function<void(const Result&)> onResponse,
                                  bool isOnce) {
    RegisterResponse(responseName, std::move(onResponse), isOnce);
    Send(requestName, result, false);
}

void MainChannel::SendAndResponse(const std::string& requestName, const std::string& responseName,
                                  const Result& result, std::function<void()> onResponse, bool isOnce) {
    RegisterResponse(responseName, std::move(onResponse), isOnce);
    Send(requestName, result, false);
}

void MainChannel::UnRegisterResponse(const std::string& responseName) {
    _onMsgResponseDic.erase(responseName);
}

void MainChannel::UnRegisterResponse(const JResponse& response) {
    UnRegisterResponse(response.Name());
}

Bytes MainChannel::ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void MainChannel::Send(const std::string& msg, const Result& result, bool isImmediate) {
    Platform::LogYellow(LogLine("Request:", msg, result));
    if (result && HasCredential(*result)) {
        const std::string masked = Masked(*result);
        m_record.Add(ChannelRecordKind::Request, msg, &masked);
    } else {
        m_record.Add(ChannelRecordKind::Request, msg, result ? &*result : nullptr);
    }
    // A fresh envelope per send: the heartbeat reply on the worker never shares one.
    const std::string json = JProtocol{msg, result}.ToJson();
    OnSend(reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), isImmediate);
}

// A coroutine keeps its own copy of the response it waits on: jr stays a value.
Async::Task<MainChannel::Result> MainChannel::SendAndWait(std::shared_ptr<Async2SyncResponse> jr,  // NOLINT
                                                          const Result& result) {
    jr->CheckTimeout();
    RegisterResponse(jr, true);
    Send(jr->RequestName(), result, false);
    // Polled once per frame on the main thread until the wait is over.
    Async::TaskCompletionSource<Result> source;
    auto timer = std::make_shared<std::int64_t>(0);
    *timer = Platform::DelayFrameLoop(1, [jr, source, timer]() mutable {
        if (jr->MoveNext()) return;
        Platform::RemoveTimer(*timer);
        source.SetResult(jr->Result);
    });
    return source.GetTask();
}

void MainChannel::OnRecvBodyAsync(std::span<const std::uint8_t> body) {
    // Parsed straight from the reassembly buffer into the scratch envelope; the queue swaps it
    // for a recycled one, so no string is allocated once capacities have settled.
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (!JProtocol::ParseInto(text, m_scratch, m_parseError)) throw std::runtime_error(m_parseError);
    if (m_scratch.msg == "heart") {
        Platform::LogYellow(LogLine("Response:", m_scratch.msg, m_scratch.result));
        // Answered from this worker, bypassing the send queue. Not through OnSend: a channel
        // that closed meanwhile drops the reply with a warning instead of running its error
        // handler, which belongs to the main thread.
        Platform::LogYellow(LogLine("Request:", "heart", std::nullopt));
        const std::string json = JProtocol{"heart", std::nullopt}.ToJson();
        SendPacket(Packer::Pack(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), true);
        return;
    }
    mRecvQueue.PushEnvelope(m_scratch);
}

void MainChannel::OnRecvPacket(const NetMessage& body) {
    if (const auto* envelope = std::get_if<JProtocol>(&body)) OnRecv(*envelope);
}

void MainChannel::OnRecv(const JProtocol& protocol) {
    auto it = _onMsgResponseDic.find(protocol.msg);
    const bool isResponse = it != _onMsgResponseDic.end() && it->second->IsOnce;
    m_record.Add(isResponse ? ChannelRecordKind::Response : ChannelRecordKind::Push, protocol.msg,
                 protocol.result ? &*protocol.result : nullptr);
    if (it == _onMsgResponseDic.end()) {
        Platform::LogWarning(LogLine("接收到没有回调的消息 msg：", protocol.msg, protocol.result));
        return;
    }
    Platform::LogYellow(LogLine("Response:", protocol.msg, protocol.result));
    std::shared_ptr<JResponse> handler = it->second;  // kept alive while it runs
    if (handler->IsOnce) _onMsgResponseDic.erase(it);
    handler->OnResponse(protocol.result);
}

}  // namespace Network
