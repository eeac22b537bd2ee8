#pragma once
// ApiMsgProcessor: the developer tool's "apimsg" evaluation, a request to the game server over
// the main channel (Network::NetworkManager::Main()).
//
//   {"method": "login", "param": {"user": "dev"}, "iscall": true}
//       -> SendAndResponse("login", "login", "{\"user\":\"dev\"}") ... APIResult data
//          {"msg": "login", "result": <the response's result, as JSON when it is JSON text>}
//   {"method": "ping", "iscall": false}  -> Send("ping", none); data null
//
// `method` is the request name; `protocol` the response name awaited (empty: the request
// name); `param` (an object) becomes the request's result as its compact JSON text, and an
// empty or missing one sends none.
// A call is answered with the response, or with a NetworkError result when the channel is not
// connected, closes before the answer, or stays silent for Async2SyncResponse::TIMEOUT_TIME
// game seconds. A call whose response name the game already handles is refused
// (OperationFailed) so that the game's own handler is never replaced; send it with iscall
// false and the game's handler gets the answer. An empty method is ParamMissing.
//
// Threads: Make's processor runs on the tool's server thread and posts the work to the main
// thread; Run and the answer callback are main-thread only (the answer is sent from there).
// Needs the Observable behaviour (the channel's frame step and the wait's frame check).
#include <functional>
#include <memory>

#include "devtool/DevToolService.h"
#include "devtool/messages/APIResult.h"

namespace QOV::DevTool::Framework {

class ApiMsgProcessor {
public:
    using Answer = std::function<void(const APIResult& result)>;

    static ProcessEvalAPIMessage Make(const std::weak_ptr<DevToolService>& service);
    // Sends the request; answer runs once, now or when the response (or failure) comes.
    static void Run(const UIEvalAPIMsg& msg, Answer answer);
};

}  // namespace QOV::DevTool::Framework
