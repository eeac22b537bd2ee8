/*
 * Exposes the channels, their error data, the reachability event and web requests to Lua. The
 * bindings are thin lambdas that convert arguments and forward to the C++ objects; script
 * functions come in either as std::function values or, for response handlers, as a ScriptRef whose
 * parameter count picks the delegate type. Calls that finish later hand their task to
 * ScriptAsync::FromTask. Base links let a script call the TcpClient and SocketChannel methods on a
 * BattleChannel or MainChannel.
 */
#include "network/ScriptBindings.h"

#include "network/Async2SyncResponse.h"
#include "network/BattleChannel.h"
#include "network/MainChannel.h"
#include "network/NetworkChecker.h"
#include "network/NetworkManager.h"
#include "network/WebHelper.h"
#include "script/Binding.h"
#include "script/ScriptAsync.h"
#include "script/ScriptClass.h"

namespace Network {

namespace {
using Script::ScriptRef;

// A response handler: a script function without parameters gets no argument, any other the
// response's JSON value (tables for objects and arrays).
bool TakesNoArguments(const ScriptRef& fn) {
    lua_State* L = fn.State();
    // Without a Lua state the function cannot be inspected, so it counts as one that takes the
    // JSON value.
    if (!L) {
        return false;
    }
    // Describe reads the function from the stack top, and the pop afterwards leaves the stack as
    // it was found.
    fn.Push(L);
    const auto info = Script::ScriptClass::Describe(L, -1);
    lua_pop(L, 1);
    // A vararg function declares no parameters but can still receive some, so function(...) gets
    // the JSON value while function() gets nothing.
    return info.paramCount == 0 && !info.isVararg;
}

void Register(MainChannel& channel, const std::string& name, const ScriptRef& fn, bool isOnce) {
    if (TakesNoArguments(fn)) {
        channel.RegisterResponse(name, Script::ScriptDelegate::Make<void()>(fn), isOnce);
    } else {
        channel.RegisterResponse(name, Script::ScriptDelegate::Make<void(const Engine::Json&)>(fn), isOnce);
    }
}

// The JSON-value form of a message's payload for script handlers of OnRecvBytes.
std::string PayloadOf(const NetMessage& message) {
    // Opaque bytes are copied unchanged, embedded zeros included, because the string is built from
    // a range and not from a C string; only envelopes become JSON text.
    if (const auto* bytes = std::get_if<Bytes>(&message)) {
        return {bytes->begin(), bytes->end()};
    }
    const auto& envelope = std::get<JProtocol>(message);
    return envelope.ToJson();
}
}  // namespace

void RegisterNetworkScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    // These are the callback signatures used here: void() and the Json form for response handlers,
    // the string form for OnRecvBytes and the SocketErrorInfo form for onError.
    Script::ScriptDelegate::Register<void()>();
    Script::ScriptDelegate::Register<void(const Engine::Json&)>();
    Script::ScriptDelegate::Register<void(const std::string&)>();
    Script::ScriptDelegate::Register<void(const SocketErrorInfo&)>();

    Class<SocketErrorInfo>(L, "Network.SocketErrorInfo")
        .Function("new", [] { return std::make_shared<SocketErrorInfo>(); })
        .Property("netError", [](SocketErrorInfo& e) { return static_cast<int>(e.netError); })
        .Field("socketError", &SocketErrorInfo::socketError)
        .Field("msg", &SocketErrorInfo::msg);
    // Scripts see netError as a plain integer and compare it with these values, so the numbers
    // must stay equal to those of the C++ NetError enum.
    Static(L, "Network.NetError")
        .Enum("Values", {{"CONNECT_ERROR", 0},
                         {"SEND_ERROR", 1},
                         {"RECV_ERROR", 2},
                         {"REMOTE_CLOSE", 3},
                         {"GAME_REACTIVATION", 4}});

    // CloseConnection is virtual, so calling it through this base binding on a channel still runs
    // SocketChannel's override, which removes the frame hook and drops the connected callback.
    Class<TcpClient>(L, "Network.TcpClient")
        .Method("CloseConnection", [](TcpClient& c, const std::string& code,
                                      bool exception) { c.CloseConnection(code, exception); })
        .Method("IsConnected", &TcpClient::IsConnected);
    Class<GameClient>(L, "Network.GameClient")
        .Base<TcpClient>()
        .Method("OnApplicationQuit", &GameClient::OnApplicationQuit);
    // Reading OnRecvBytes or onError from a script yields only whether a handler is set, not the
    // handler itself; assigning replaces the previous one.
    Class<SocketChannel>(L, "Network.SocketChannel")
        .Base<GameClient>()
        .Method("OpenConnection",
                [](SocketChannel& c, const std::string& host, int port, std::function<void()> onConnected) {
                    c.OpenConnection(host, port, std::move(onConnected));
                })
        .Method("Reconnection",
                [](SocketChannel& c, std::function<void()> cb) { c.Reconnection(std::move(cb)); })
        .Method("OnSend", [](SocketChannel& c, const std::vector<std::uint8_t>& bytes,
                             bool isImmediate) { c.OnSend(bytes, isImmediate); })
        .Property(
            "OnRecvBytes", [](SocketChannel& c) { return c.OnRecvBytes != nullptr; },
            [](SocketChannel& c, const std::function<void(const std::string&)>& handler) {
                // An empty handler must clear the member itself. Wrapped in the lambda below it
                // would make OnRecvBytes non-null, and the next message would call an empty
                // std::function, which throws.
                if (!handler) {
                    c.OnRecvBytes = nullptr;
                    return;
                }
                // The payload string is built anew for each message, so a handler set here costs
                // one copy or JSON conversion per message.
                c.OnRecvBytes = [handler](const NetMessage& m) { handler(PayloadOf(m)); };
            })
        .Property(
            "onError", [](SocketChannel& c) { return c.onError != nullptr; },
            [](SocketChannel& c, std::function<void(const SocketErrorInfo&)> handler) {
                // No wrapper is needed since the signatures match, and an empty function clears
                // the member by itself.
                c.onError = std::move(handler);
            });
    Class<BattleChannel>(L, "Network.BattleChannel")
        .Base<SocketChannel>()
        .Function("new", [](const std::string& name) { return std::make_shared<BattleChannel>(name); });
    Class<Async2SyncResponse>(L, "Network.Async2SyncResponse")
        .Function("new",
                  [](const std::string& request, const std::string& response) {
                      return std::make_shared<Async2SyncResponse>(request, response);
                  })
        .Property("IsTimeout", &Async2SyncResponse::IsTimeout);
    Class<MainChannel>(L, "Network.MainChannel")
        .Base<SocketChannel>()
        .Method("RegisterResponse", [](MainChannel& c, const std::string& name, const ScriptRef& fn,
                                       bool isOnce) { Register(c, name, fn, isOnce); })
        .Method("SendAndResponse",
                [](MainChannel& c, const std::string& request, const std::string& response,
                   const std::optional<std::string>& result, const ScriptRef& fn, bool isOnce) {
                    // Registered before the request is sent, so the handler is already in place
                    // whenever the response comes.
                    Register(c, response, fn, isOnce);
                    c.Send(request, result, false);
                })
        .MethodOverloads("UnRegisterResponse",
                         [](MainChannel& c, const std::string& name) { c.UnRegisterResponse(name); })
        .Method("Send", [](MainChannel& c, const std::string& msg, const std::optional<std::string>& result,
                           bool isImmediate) { c.Send(msg, result, isImmediate); })
        .Method("SendAndWait", [](MainChannel& c, std::shared_ptr<Async2SyncResponse> jr,
                                  const std::optional<std::string>& result) {
            // Checked before the pointer is moved on, so a script that passes nil gets an error
            // naming the missing argument.
            if (!jr) {
                throw std::invalid_argument("SendAndWait needs an Async2SyncResponse");
            }
            return Script::ScriptAsync::FromTask(c.SendAndWait(std::move(jr), result));
        });
    // Main and Battle are evaluated on each read, so a script gets whatever the manager returns at
    // that moment.
    Static(L, "Network.NetworkManager")
        .StaticProperty("Main", [] { return &NetworkManager::Main(); })
        .StaticProperty("Battle", [] { return &NetworkManager::Battle(); });
    Static checker(L, "Network.NetworkChecker");
    checker.StaticProperty("IsHasNetwork", [] { return NetworkChecker::IsHasNetwork(); })
        .Event<std::function<void(bool)>>(
            "OnNetworkStateChanged",
            [](std::function<void(bool)> h) -> std::int64_t {
                // The hook handle travels to the script side as a 64-bit integer and is cast back
                // for Remove, so the id given at subscription is what ends it.
                return static_cast<std::int64_t>(NetworkChecker::OnNetworkStateChanged().Add(std::move(h)));
            },
            [](std::int64_t id) {
                NetworkChecker::OnNetworkStateChanged().Remove(static_cast<Common::HookHandle>(id));
            });
    Static(L, "Helper.WebHelper")
        .Function("GetWebContent",
                  [](const std::string& url) {
                      return Script::ScriptAsync::FromTask(Helper::WebHelper::GetWebContent(url));
                  })
        .Function("Post", [](const std::string& url, const std::string& json) {
            return Script::ScriptAsync::FromTask(Helper::WebHelper::Post(url, json));
        });
}

}  // namespace Network
