#include "devtoolpages/ApiMsgProcessor.h"

#include "core/Observable.h"
#include "engine/JsonParse.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "network/Async2SyncResponse.h"
#include "network/NetworkManager.h"

namespace QOV::DevTool::Framework {
namespace {

using Network::MainChannel;

// The request reader gives an object (empty when the browser sent none).
std::optional<std::string> Payload(const Json& param) {
    if (param.empty()) return std::nullopt;
    return JsonIO::Dump(param);
}

Json ResultValue(const MainChannel::Result& result) {
    if (!result) return nullptr;
    std::string error;
    Json parsed = Engine::TryParseJson(*result, error);
    if (parsed.is_discarded()) return *result;
    return parsed;
}

APIResult Fail(APICommonError code, const std::string& message) {
    return APIResult::Error(code, message, 0);
}

// One call waiting for its response.
struct PendingCall {
    std::string responseName;
    ApiMsgProcessor::Answer answer;
    double deadline = 0;
    std::int64_t timer = 0;
    bool done = false;

    void Finish(const APIResult& result) {
        if (done) return;
        done = true;
        if (timer) Common::Observable::RemoveTimer(timer);
        answer(result);
    }
};

}  // namespace

void ApiMsgProcessor::Run(const UIEvalAPIMsg& msg, Answer answer) {
    if (msg.method.empty()) {
        answer(Fail(APICommonError::ParamMissing, "apimsg method is empty"));
        return;
    }
    MainChannel& channel = Network::NetworkManager::Main();
    if (!channel.IsConnected()) {
        answer(Fail(APICommonError::NetworkError, "the main channel is not connected"));
        return;
    }
    const std::optional<std::string> payload = Payload(msg.param);
    if (!msg.iscall) {
        channel.Send(msg.method, payload, false);
        answer(APIResult::Success(nullptr));
        return;
    }
    const std::string responseName = msg.protocol.empty() ? msg.method : msg.protocol;
    if (channel.HasResponse(responseName)) {
        answer(Fail(APICommonError::OperationFailed,
                    "the game already handles '" + responseName + "'; send the request with iscall false"));
        return;
    }
    auto call = std::make_shared<PendingCall>();
    call->responseName = responseName;
    call->answer = std::move(answer);
    call->deadline = Engine::Time::time() + Network::Async2SyncResponse::TIMEOUT_TIME;
    channel.SendAndResponse(
        msg.method, responseName, payload,
        std::function<void(const MainChannel::Result&)>([call](const MainChannel::Result& result) {
            call->Finish(
                APIResult::Success(Json{{"msg", call->responseName}, {"result", ResultValue(result)}}));
        }),
        true);
    // Checked once a frame: a closed channel or a silent server ends the wait.
    call->timer = Common::Observable::DelayFrameLoop(1, [call] {
        if (call->done) return;
        MainChannel& main = Network::NetworkManager::Main();
        std::string failure;
        if (!main.IsConnected())
            failure = "the main channel closed before '" + call->responseName + "' came";
        else if (Engine::Time::time() >= call->deadline)
            failure = "no '" + call->responseName + "' within " +
                      std::to_string(static_cast<int>(Network::Async2SyncResponse::TIMEOUT_TIME)) + " s";
        if (failure.empty()) return;
        // Only our own once-handler can be waiting under this name (a taken name is refused).
        main.UnRegisterResponse(call->responseName);
        call->Finish(Fail(APICommonError::NetworkError, failure));
    });
}

ProcessEvalAPIMessage ApiMsgProcessor::Make(const std::weak_ptr<DevToolService>& service) {
    return [service](const UIEvalAPIMsg& msg, const UIEvalData& data) {
        Engine::Runtime::PostToMainThread([service, msg, data] {
            if (service.expired()) return;  // the tool is gone: nothing is sent
            Run(msg, [service, data](const APIResult& result) {
                if (auto live = service.lock()) live->SendEvalResult(data, result.ToJsonValue());
            });
        });
        return true;
    };
}

}  // namespace QOV::DevTool::Framework
