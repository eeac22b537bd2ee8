/*
 * Exposes the channels, their message types and the web helper to Lua scripts.
 * RegisterNetworkScriptBindings registers the delegate signatures first, then binds the classes,
 * each base ahead of the classes derived from it. A response handler from a script goes through
 * Register, which inspects the value and picks one of three MainChannel overloads. Handlers set
 * directly on a channel are stored as forwarder objects instead, so the property getter can find
 * the script function again. Calls that return a task are handed to ScriptAsync::FromTask.
 */
#include "network/ScriptBindings.h"

#include "network/Async2SyncResponse.h"
#include "network/BattleChannel.h"
#include "network/JResponse.h"
#include "network/MainChannel.h"
#include "network/NetworkChecker.h"
#include "network/NetworkManager.h"
#include "network/WebHelper.h"
#include "script/Binding.h"
#include "script/ScriptAsync.h"
#include "script/ScriptClass.h"
#include "script/ScriptSandbox.h"

namespace Network {

namespace {
using Script::ScriptRef;

// A response handler: a script function without parameters gets no argument, any other the
// response's JSON value (tables for objects and arrays).
bool TakesNoArguments(const ScriptRef& fn) {
    lua_State* L = fn.State();
    // A reference without a Lua state cannot be inspected; it counts as taking an argument, so
    // Register falls through to the JSON overload.
    if (!L) {
        return false;
    }
    // Describe reads the function from the top of the stack, so it is pushed first and popped
    // afterwards to leave the stack balanced.
    fn.Push(L);
    const auto info = Script::ScriptClass::Describe(L, -1);
    lua_pop(L, 1);
    // function() end gives true. function(...) end also names no parameters but is vararg, so it
    // gives false and receives the JSON value.
    return info.paramCount == 0 && !info.isVararg;
}

// Only the address is used, as a registry key no other code can share by accident; the char's
// value is never read.
char kTextHandlerKey = 0;  // registry: metatable of Network.TextHandler(fn) values

// The function a Network.TextHandler(fn) value wraps (empty for any other value).
ScriptRef TextHandlerFunction(const ScriptRef& handler) {
    lua_State* L = handler.State();
    // A TextHandler value is a table, so plain functions leave here before the stack is touched.
    if (!L || handler.Type() != LUA_TTABLE) {
        return {};
    }
    handler.Push(L);
    ScriptRef fn;
    // The value is recognised by the identity of its metatable, so an ordinary table with a
    // function at index 1 does not match. The stack now holds the handler, its metatable and the
    // registered one; index -3 below is therefore the handler, whose slot 1 holds the function. If
    // no TextHandler was ever made, the registry yields nil and the comparison fails.
    if (lua_getmetatable(L, -1)) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kTextHandlerKey);
        if (lua_rawequal(L, -1, -2)) {
            lua_rawgeti(L, -3, 1);
            fn = ScriptRef::FromStack(L, -1);
            lua_pop(L, 1);
        }
        // Drops the two metatables. lua_getmetatable pushes nothing when it fails, so this pop
        // belongs inside the branch, while the handler itself is popped on both paths.
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return fn;
}

// Network.TextHandler(fn): marks fn as a handler of the raw result text (a string, or nil
// when the response has none), the third handler kind besides no arguments and a JSON value.
int MakeTextHandler(lua_State* L) {
    // Exactly one argument is accepted: a second one is refused with the same error as a
    // non-function.
    if (lua_gettop(L) != 1 || !lua_isfunction(L, 1)) {
        Script::ArgError(L, 1, "Network.TextHandler", "function");
    }
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    // The metatable is built on the first call and shared by later ones. Either way it ends up on
    // top of the stack, above the new table: the nil from a failed lookup is popped before the
    // fresh one is created.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kTextHandlerKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        lua_pushliteral(L, "TextHandler");
        lua_setfield(L, -2, "__name");
        Script::Sandbox::Protect(L, -1);
        // lua_rawsetp pops the value it stores, so a duplicate is pushed to keep the metatable for
        // lua_setmetatable.
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kTextHandlerKey);
    }
    lua_setmetatable(L, -2);
    return 1;
}

// The text check has to come first: a TextHandler value is a table, and TakesNoArguments describes
// its argument as a function. After that, function() end selects the void() overload and
// function(data) end the JSON one.
void Register(MainChannel& channel, const std::string& name, const ScriptRef& fn, bool isOnce) {
    if (auto text = TextHandlerFunction(fn); text.IsValid()) {
        channel.RegisterResponse(name, Script::ScriptDelegate::Make<void(const MainChannel::Result&)>(text),
                                 isOnce);
        return;
    }
    if (TakesNoArguments(fn)) {
        channel.RegisterResponse(name, Script::ScriptDelegate::Make<void()>(fn), isOnce);
    } else {
        channel.RegisterResponse(name, Script::ScriptDelegate::Make<void(const Engine::Json&)>(fn), isOnce);
    }
}

// The JSON-value form of a message's payload for script handlers of OnRecvBytes.
std::string PayloadOf(const NetMessage& message) {
    // An opaque body is copied byte for byte, so the string may contain zero bytes and need not be
    // readable text.
    if (const auto* bytes = std::get_if<Bytes>(&message)) {
        return {bytes->begin(), bytes->end()};
    }
    // The variant has just two alternatives, so what is not Bytes is an envelope. The script gets
    // the whole envelope as JSON, msg included, and not the result alone.
    const auto& envelope = std::get<JProtocol>(message);
    return envelope.ToJson();
}

// The channel handlers a script set keep its function, so reading them gives it back.
struct RecvForwarder {
    ScriptRef fn;
    std::function<void(const std::string&)> handler;
    void operator()(const NetMessage& message) const { handler(PayloadOf(message)); }
};
// Counterpart of RecvForwarder for onError; the error info needs no conversion and is passed on as
// it is.
struct ErrorForwarder {
    ScriptRef fn;
    std::function<void(const SocketErrorInfo&)> handler;
    void operator()(const SocketErrorInfo& info) const { handler(info); }
};

// An invalid reference passes, because the setters read it as nil and clear the handler. A
// Network.TextHandler value is refused: it is a table, and only Register unwraps it.
void CheckHandler(const ScriptRef& fn, const char* name) {
    if (fn.IsValid() && fn.Type() != LUA_TFUNCTION) {
        throw std::invalid_argument(std::string(name) + " takes a function or nil");
    }
}

// A native handler as a script function (a script sets and reads it back, or calls it).
template <class Arg, class Handler, class Convert>
ScriptRef NativeHandler(const Handler& handler, Convert convert) {
    // The lambda copies the native handler, so the script function returned here keeps calling
    // that handler even after the channel's property is replaced. FromStack takes its reference
    // before the pop removes the pushed function.
    lua_State* L = Script::ScriptDomain::L();
    Script::Traits<std::function<void(Arg)>>::Push(
        L, [handler, convert](Arg value) { handler(convert(value)); });
    auto ref = ScriptRef::FromStack(L, -1);
    lua_pop(L, 1);
    return ref;
}
}  // namespace

void RegisterNetworkScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    // These are the signatures passed to ScriptDelegate::Make in the code above and below; keep
    // the two in step when adding a handler kind.
    Script::ScriptDelegate::Register<void()>();
    Script::ScriptDelegate::Register<void(const Engine::Json&)>();
    Script::ScriptDelegate::Register<void(const std::string&)>();
    Script::ScriptDelegate::Register<void(const SocketErrorInfo&)>();
    Script::ScriptDelegate::Register<void(const MainChannel::Result&)>();
    Static(L, "Network").Raw("TextHandler", MakeTextHandler, {{"function"}, "table"});

    // netError is exposed as its number, for comparison with the Network.NetError values: a
    // REMOTE_CLOSE failure reads as 3.
    Class<SocketErrorInfo>(L, "Network.SocketErrorInfo")
        .Function("new", [] { return std::make_shared<SocketErrorInfo>(); })
        .Property("netError", [](SocketErrorInfo& e) { return static_cast<int>(e.netError); })
        .Field("socketError", &SocketErrorInfo::socketError)
        .Field("msg", &SocketErrorInfo::msg);
    // Envelopes scripts make and fill themselves.
    Class<JProtocol>(L, "Network.JProtocol")
        .Function("new", [] { return std::make_shared<JProtocol>(); })
        .Field("msg", &JProtocol::msg)
        .Field("result", &JProtocol::result)
        .Method("ToJson", [](JProtocol& p) { return p.ToJson(); });
    Class<JResponse>(L, "Network.JResponse")
        .Constant("RESPONSE_NAME", std::string(JResponse::RESPONSE_NAME))
        .Property("Name", [](JResponse& r) { return r.Name(); })
        .Field("IsOnce", &JResponse::IsOnce)
        .Method("OnResponse",
                [](JResponse& r, const std::optional<std::string>& result) { r.OnResponse(result); });
    // The numbers are written out by hand and must equal those of the C++ NetError enum, since
    // SocketErrorInfo.netError hands scripts the cast enum value.
    Static(L, "Network.NetError")
        .Enum("Values", {{"CONNECT_ERROR", 0},
                         {"SEND_ERROR", 1},
                         {"RECV_ERROR", 2},
                         {"REMOTE_CLOSE", 3},
                         {"GAME_REACTIVATION", 4}});

    Class<TcpClient>(L, "Network.TcpClient")
        .Method("CloseConnection", [](TcpClient& c, const std::string& code,
                                      bool exception) { c.CloseConnection(code, exception); })
        .Method("IsConnected", &TcpClient::IsConnected);
    Class<GameClient>(L, "Network.GameClient")
        .Base<TcpClient>()
        .Method("OnApplicationQuit", &GameClient::OnApplicationQuit);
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
            "OnRecvBytes",
            [](SocketChannel& c) -> ScriptRef {
                // target() matches only the exact stored type, so it succeeds just for a handler
                // set from a script, and the script gets back the function it assigned. An empty
                // handler reads as an empty reference, and a native one is wrapped as a callable.
                if (const auto* own = c.OnRecvBytes.target<RecvForwarder>()) {
                    return own->fn;
                }
                if (!c.OnRecvBytes) {
                    return {};
                }
                return NativeHandler<const std::string&>(c.OnRecvBytes, [](const std::string& text) {
                    return NetMessage(Bytes(text.begin(), text.end()));
                });
            },
            [](SocketChannel& c, const ScriptRef& fn) {
                CheckHandler(fn, "OnRecvBytes");
                if (!fn.IsValid()) {
                    c.OnRecvBytes = nullptr;
                    return;
                }
                // The forwarder replaces whatever was stored. On a MainChannel that is the handler
                // its constructor installed, the one that leads to the registered responses, so
                // assigning here (or clearing with nil above) takes over from that dispatch.
                c.OnRecvBytes = RecvForwarder{fn, Script::ScriptDelegate::Make<void(const std::string&)>(fn)};
            })
        .Property(
            "onError",
            [](SocketChannel& c) -> ScriptRef {
                // Same three cases as OnRecvBytes: the script's own function, an empty reference,
                // or a wrapped native handler.
                if (const auto* own = c.onError.target<ErrorForwarder>()) {
                    return own->fn;
                }
                if (!c.onError) {
                    return {};
                }
                return NativeHandler<const SocketErrorInfo&>(
                    c.onError, [](const SocketErrorInfo& info) { return info; });
            },
            [](SocketChannel& c, const ScriptRef& fn) {
                CheckHandler(fn, "onError");
                if (!fn.IsValid()) {
                    c.onError = nullptr;
                    return;
                }
                c.onError =
                    ErrorForwarder{fn, Script::ScriptDelegate::Make<void(const SocketErrorInfo&)>(fn)};
            });
    Class<BattleChannel>(L, "Network.BattleChannel")
        .Base<SocketChannel>()
        .Function("new", [](const std::string& name) { return std::make_shared<BattleChannel>(name); });
    Class<Async2SyncResponse>(L, "Network.Async2SyncResponse")
        .Base<JResponse>()
        .Function("new",
                  [](const std::string& request, const std::string& response) {
                      // Shared ownership is required: SendAndWait stores the response in the
                      // handler table and also captures it in the polling timer.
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
                    // The handler is in the table before the request goes out, so the reply cannot
                    // be dispatched ahead of it. The MainChannel overloads of SendAndResponse are
                    // not used because the handler's kind is known only once Register has
                    // inspected it.
                    Register(c, response, fn, isOnce);
                    c.Send(request, result, false);
                })
        .MethodOverloads(
            "UnRegisterResponse", [](MainChannel& c, const std::string& name) { c.UnRegisterResponse(name); },
            [](MainChannel& c, const JResponse& response) { c.UnRegisterResponse(response); })
        .Method("Send", [](MainChannel& c, const std::string& msg, const std::optional<std::string>& result,
                           bool isImmediate) { c.Send(msg, result, isImmediate); })
        .Method("SendAndWait", [](MainChannel& c, std::shared_ptr<Async2SyncResponse> jr,
                                  const std::optional<std::string>& result) {
            // MainChannel::SendAndWait dereferences the response at once, so a nil from the script
            // is turned into an exception first.
            if (!jr) {
                throw std::invalid_argument("SendAndWait needs an Async2SyncResponse");
            }
            return Script::ScriptAsync::FromTask(c.SendAndWait(std::move(jr), result));
        });
    // Bound after the channel classes, so the stubs name its type.
    Class<SocketErrorInfo>(L, "Network.SocketErrorInfo").Property("channel", [](SocketErrorInfo& e) {
        return e.channel;
    });
    // Scripts get the address of the standing channel, not a copy. The getters ask NetworkManager
    // instead of holding an address, so a read after a reset reaches the remade channel.
    Static(L, "Network.NetworkManager")
        .StaticProperty("Main", [] { return &NetworkManager::Main(); })
        .StaticProperty("Battle", [] { return &NetworkManager::Battle(); });
    Static checker(L, "Network.NetworkChecker");
    checker.StaticProperty("IsHasNetwork", [] { return NetworkChecker::IsHasNetwork(); })
        .Event<std::function<void(bool)>>(
            "OnNetworkStateChanged",
            [](std::function<void(bool)> h) -> std::int64_t {
                // The hook handle goes out to the script side as a signed 64-bit id and is cast
                // back on removal, so the id must be returned unchanged.
                return static_cast<std::int64_t>(NetworkChecker::OnNetworkStateChanged().Add(std::move(h)));
            },
            [](std::int64_t id) {
                NetworkChecker::OnNetworkStateChanged().Remove(static_cast<Common::HookHandle>(id));
            });
    // Bound under Helper, not Network, matching the C++ namespace; both functions hand their task
    // to ScriptAsync::FromTask, as SendAndWait does.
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
