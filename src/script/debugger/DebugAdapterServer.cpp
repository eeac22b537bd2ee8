/*
 * Serves one editor over a loopback socket while Lua runs on the main thread. The network thread
 * accepts the client and answers requests that need no Lua state; the others are queued in
 * DebuggerState while the script is stopped. OnHook checks executed lines against its view of
 * breakpoints, pause and step, and StopHere then blocks the main thread, answering queued requests
 * through the inspector until one resumes the script. Its replies go back through SendToClient,
 * which posts them to the network thread.
 */
#include "script/debugger/DebugAdapterServer.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "engine/Log.h"
#include "script/debugger/DapSession.h"
#include "script/debugger/DebuggerState.h"
#include "script/debugger/LuaInspector.h"

namespace Script {

using nlohmann::json;
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr int THREAD_ID = 1;  // Lua runs on one thread: the editor sees one thread, "main"
constexpr auto CLOSE_GRACE = std::chrono::seconds(2);

json Capabilities() {
    // Commands declared unsupported here, such as setVariable, end in the last branch of
    // HandleRequest, so turning a flag on needs a handler too.
    return {{"supportsConfigurationDoneRequest", true},
            {"supportsEvaluateForHovers", true},
            {"supportsConditionalBreakpoints", false},
            {"supportsHitConditionalBreakpoints", false},
            {"supportsFunctionBreakpoints", false},
            {"supportsSetVariable", false},
            {"supportsStepBack", false},
            {"supportsRestartRequest", false},
            {"supportsTerminateRequest", false},
            {"exceptionBreakpointFilters", json::array()}};
}

// Lines of a setBreakpoints request: "breakpoints": [{"line": n}] or the older "lines": [n].
std::vector<int> RequestedLines(const json& arguments) {
    // at() and get() throw json::exception on a missing or mistyped field, which HandleRequest
    // turns into a failed reply. If both forms are present, "breakpoints" wins.
    std::vector<int> lines;
    if (arguments.contains("breakpoints")) {
        for (const json& breakpoint : arguments.at("breakpoints")) {
            lines.push_back(breakpoint.at("line").get<int>());
        }
    } else if (arguments.contains("lines")) {
        for (const json& line : arguments.at("lines")) {
            lines.push_back(line.get<int>());
        }
    }
    return lines;
}

}  // namespace

struct DebugAdapterServer::Impl {
    // The network side of one Start()..Stop(). Everything in it but `io` (thread-safe) is used
    // only on its own thread once that thread runs.
    struct Network {
        // Declared first because the acceptor and timer are built on it; members are destroyed in
        // reverse order, so it also goes after them.
        asio::io_context io;
        tcp::acceptor acceptor{io};
        asio::steady_timer closeTimer{io};
        // Keeps io.run() from returning while nothing is pending; Stop resets it so that the
        // thread can end.
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
        std::shared_ptr<DapSession> session;
        // Ids start at 1 for each Start and let SendToClient tell the current client from an
        // earlier one.
        std::uint64_t nextClient = 0;
        std::thread thread;
    };

    Impl(lua_State* state, Options opts) : L(state), options(std::move(opts)) {}

    void Accept(Network& net);
    void OnClosed(Network& net, DapSession& session);
    void HandleRequest(DapSession& session, DapRequest request);
    void SendToClient(std::uint64_t client, json message);
    void StopHere(lua_State* thread, const char* reason);
    bool HandleStopped(const QueuedRequest& queued, lua_State* thread, StepRequest& next);

    lua_State* L;  // the domain's main state (the hook may report one of its coroutines)
    Options options;
    DebuggerState state;
    std::atomic<uint16_t> port{0};  // written by Start/Stop, read from any thread

    // Set by Start(), taken by Stop(); SendToClient() (main thread) reads it, hence the mutex.
    std::mutex netMutex;
    std::unique_ptr<Network> net;

    // Main thread only (the line hook).
    DebuggerState::View view;
    LuaInspector inspector;
};

void DebugAdapterServer::Impl::Accept(Network& n) {
    n.acceptor.async_accept([this, &n](const boost::system::error_code& error, tcp::socket socket) {
        if (error) {
            // Stop closes the acceptor, which aborts the pending accept; that is expected and gets
            // no warning.
            if (error != asio::error::operation_aborted && n.acceptor.is_open()) {
                Engine::Debug::LogWarning("script debugger: stopped accepting clients: " + error.message());
            }
            return;
        }
        // Accepting goes on while a client is attached, so a second editor is refused at once
        // instead of waiting in the backlog.
        if (n.session) {
            Engine::Debug::LogWarning("script debugger: refused a second client (one editor at a time)");
            boost::system::error_code ignored;
            socket.close(ignored);
            Accept(n);
            return;
        }
        const std::uint64_t id = ++n.nextClient;
        // The handlers keep a raw this and a reference to n. Both hold because Stop joins the
        // network thread before the Network is destroyed.
        n.session = std::make_shared<DapSession>(
            std::move(socket), id,
            [this](DapSession& session, DapRequest request) { HandleRequest(session, std::move(request)); },
            [this, &n](DapSession& session) { OnClosed(n, session); });
        // Attached before reading starts, so the state knows the client by its first request.
        state.Attach(id);
        Engine::Debug::Log("script debugger: client attached");
        n.session->Start();
        Accept(n);
    });
}

void DebugAdapterServer::Impl::OnClosed(Network& n, DapSession& session) {
    if (n.session.get() == &session) {
        n.session.reset();
    }
    state.Detach(session.Id());
    // Ends the grace wait armed by Stop, so shutdown need not take the full two seconds.
    n.closeTimer.cancel();
    Engine::Debug::Log("script debugger: client detached");
}

// Runs on the network thread and so must not touch Lua. When EnqueueIfStopped returns true, the
// main thread sends the answer; when it returns false, the reply must come from here, or the
// editor would wait for one.
void DebugAdapterServer::Impl::HandleRequest(DapSession& session, DapRequest request) {
    const auto reply = [&](bool success, json body = json::object(), const std::string& message = {}) {
        session.Send(MakeDapResponse(request, success, std::move(body), message));
    };
    // Both refer into request, which reply and the catch blocks read too, so it must not be moved
    // from below.
    const std::string& command = request.command;
    const json& arguments = request.arguments;
    try {
        if (command == "initialize") {
            // The response is queued before the event; on "initialized" the editor starts sending
            // its breakpoints.
            reply(true, Capabilities());
            session.Send(MakeDapEvent("initialized"));
        } else if (command == "launch" || command == "attach") {
            // Both attach: the game is already running. "sourceRoot" turns the relative paths of
            // the chunks into the editor's absolute ones in stack traces.
            state.SetSourceRoot(arguments.value("sourceRoot", std::string{}));
            reply(true);
        } else if (command == "configurationDone") {
            reply(true);
        } else if (command == "setBreakpoints") {
            const std::string path = arguments.at("source").at("path").get<std::string>();
            const std::vector<int> lines = RequestedLines(arguments);
            const std::vector<bool> verified = state.SetBreakpoints(path, lines);
            json breakpoints = json::array();
            // verified is indexed in step with lines, so SetBreakpoints must return one entry per
            // requested line, rejected ones and duplicates included.
            for (std::size_t i = 0; i < lines.size(); ++i) {
                json breakpoint = {{"verified", static_cast<bool>(verified[i])}, {"line", lines[i]}};
                if (!verified[i]) {
                    breakpoint["message"] = "not a source line";
                }
                breakpoints.push_back(std::move(breakpoint));
            }
            reply(true, {{"breakpoints", std::move(breakpoints)}});
        } else if (command == "setExceptionBreakpoints") {
            // No exception filters are offered; an empty set is the only valid request.
            if (arguments.value("filters", json::array()).empty()) {
                reply(true, {{"breakpoints", json::array()}});
            } else {
                reply(false, json::object(), "exception breakpoints are not supported");
            }
        } else if (command == "threads") {
            reply(true, {{"threads", json::array({{{"id", THREAD_ID}, {"name", "main"}}})}});
        } else if (command == "pause") {
            state.RequestPause();
            reply(true);
        } else if (command == "disconnect") {
            reply(true);
            // The reply is already queued, so it is written before the socket closes.
            session.CloseAfterWrites();
        } else if (command == "continue") {
            // A script that is not stopped is already doing what continue asks, so this succeeds,
            // while the commands below need a stopped stack and fail.
            if (!state.EnqueueIfStopped(session.Id(), request)) {
                reply(true, {{"allThreadsContinued", true}});
            }
        } else if (command == "next" || command == "stepIn" || command == "stepOut" ||
                   command == "stackTrace" || command == "scopes" || command == "variables" ||
                   command == "evaluate") {
            if (!state.EnqueueIfStopped(session.Id(), request)) {
                reply(false, json::object(), "not stopped");
            }
        } else {
            reply(false, json::object(), "unsupported command: " + command);
        }
    } catch (const json::exception& e) {
        // json::exception derives from std::exception, so it is caught first. Bad arguments cost
        // the client a failed reply, not the connection.
        reply(false, json::object(), "invalid arguments for " + command + ": " + e.what());
    } catch (const std::exception& e) {
        reply(false, json::object(), command + " failed: " + e.what());
    }
}

void DebugAdapterServer::Impl::SendToClient(std::uint64_t client, json message) {
    std::lock_guard lock(netMutex);
    if (!net) {
        return;
    }
    // Posting under the mutex keeps Stop from taking the Network away in between. The raw pointer
    // stays valid in the handler, since Stop joins the thread before freeing it.
    asio::post(net->io, [n = net.get(), client, message = std::move(message)]() mutable {
        // A reply meant for client 1 is dropped if that editor has left, even when client 2 is now
        // attached.
        if (n->session && n->session->Id() == client) {
            n->session->Send(std::move(message));
        }
    });
}

void DebugAdapterServer::Impl::StopHere(lua_State* thread, const char* reason) {
    const std::uint64_t client = view.client;
    // Nothing has been set up yet, so a refused stop just lets the script run on.
    if (!state.BeginStop(client)) {
        return;
    }
    // The view does not change while stopped: the mapper may read it.
    inspector.Begin(thread, [this](const std::string& chunkPath) {
        // Source root "/home/dev/game" and chunk "scripts/a.lua" give
        // "/home/dev/game/scripts/a.lua". Without a root, or for a chunk path starting with '/',
        // the breakpoint table is asked for the editor's spelling, and the chunk's own path is the
        // fallback.
        if (!view.sourceRoot.empty() && !chunkPath.starts_with('/')) {
            std::string joined = view.sourceRoot;
            if (!joined.ends_with('/')) {
                joined += '/';
            }
            return joined.append(chunkPath);
        }
        std::string editorPath = view.breakpoints.EditorPath(BreakpointTable::NormalisePath(chunkPath));
        return editorPath.empty() ? chunkPath : editorPath;
    });
    // Sent after BeginStop, so that the stackTrace request it prompts is queued instead of refused
    // as "not stopped".
    SendToClient(
        client,
        MakeDapEvent("stopped", {{"reason", reason}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}}));
    StepRequest next;
    try {
        // Holds the main thread, and with it the game, between requests. If WaitRequest returns
        // nothing, the loop ends with next still empty, so the script resumes without a step.
        while (std::optional<QueuedRequest> queued = state.WaitRequest(client)) {
            if (HandleStopped(*queued, thread, next)) {
                break;
            }
        }
    } catch (...) {
        // A Lua error (out of memory) while reading the state: leave the stopped state before
        // it unwinds into the running script.
        inspector.End();
        state.EndStop({});
        // A bare throw passes on the original exception unchanged, so that whoever raised it can
        // still recognise it.
        throw;
    }
    inspector.End();
    // Requests that were queued but not taken by the loop come back here, as they would otherwise
    // get no reply. A late continue is already satisfied and succeeds; the rest get the same
    // refusal as in HandleRequest.
    for (const QueuedRequest& late : state.EndStop(next)) {
        const bool isContinue = late.request.command == "continue";
        SendToClient(late.client,
                     MakeDapResponse(late.request, isContinue,
                                     isContinue ? json{{"allThreadsContinued", true}} : json::object(),
                                     isContinue ? std::string{} : "not stopped"));
    }
}

// Answers one queued request on the main thread, with the Lua stack held at the hook. Returns true
// only when the script is to resume, with next filled in; false, also after a failed request,
// keeps StopHere waiting.
bool DebugAdapterServer::Impl::HandleStopped(const QueuedRequest& queued, lua_State* thread,
                                             StepRequest& next) {
    const DapRequest& request = queued.request;
    const json& arguments = request.arguments;
    const auto reply = [&](bool success, json body = json::object(), const std::string& message = {}) {
        SendToClient(queued.client, MakeDapResponse(request, success, std::move(body), message));
    };
    // error is taken by reference, so it is read after the inspector call has filled it, whatever
    // order the arguments are evaluated in. An empty body marks the failure.
    const auto answer = [&](const std::optional<json>& body, const std::string& error) {
        if (body) {
            reply(true, *body);
        } else {
            reply(false, json::object(), error);
        }
    };
    try {
        std::string error;
        const std::string& command = request.command;
        if (command == "stackTrace") {
            reply(true, inspector.StackTrace(arguments));
        } else if (command == "scopes") {
            answer(inspector.Scopes(arguments.at("frameId").get<int>(), error), error);
        } else if (command == "variables") {
            answer(inspector.Variables(arguments.at("variablesReference").get<int>(), error), error);
        } else if (command == "evaluate") {
            // A missing frameId is passed on as an empty optional and is not an error.
            std::optional<int> frameId;
            if (arguments.contains("frameId")) {
                frameId = arguments.at("frameId").get<int>();
            }
            answer(inspector.Evaluate(arguments.at("expression").get<std::string>(), frameId, error), error);
        } else if (command == "continue") {
            reply(true, {{"allThreadsContinued", true}});
            next = {};
            return true;
        } else if (command == "next" || command == "stepIn" || command == "stepOut") {
            const StepMode mode = command == "next"     ? StepMode::Over
                                  : command == "stepIn" ? StepMode::In
                                                        : StepMode::Out;
            // Depth and coroutine are recorded as the reference for OnHook. Stack depths of
            // different coroutines cannot be compared, so over and out only end on this same
            // thread.
            next = {mode, LuaInspector::Depth(thread), thread};
            reply(true);
            return true;
        }
    } catch (const json::exception& e) {
        reply(false, json::object(), "invalid arguments for " + request.command + ": " + e.what());
    } catch (const std::exception& e) {
        // A thrown value that is not a std::exception passes both handlers and reaches StopHere,
        // which ends the stop and rethrows it.
        reply(false, json::object(), request.command + " failed: " + e.what());
    }
    return false;
}

DebugAdapterServer::DebugAdapterServer(lua_State* L, Options options)
    : m_impl(std::make_unique<Impl>(L, std::move(options))) {}

// Joins the network thread before m_impl goes, as its callbacks reach Impl through raw pointers.
DebugAdapterServer::~DebugAdapterServer() {
    Stop();
}

bool DebugAdapterServer::Start(std::string& error) {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.netMutex);
        if (impl.net) {
            error = "script debugger: already running";
            return false;
        }
    }
    boost::system::error_code ec;
    const asio::ip::address address = asio::ip::make_address(impl.options.address, ec);
    // make_address takes numeric addresses only, so a host name such as "localhost" is turned down
    // here without a lookup.
    if (ec) {
        error = "script debugger: '" + impl.options.address + "' is not an IP address";
        return false;
    }
    if (!address.is_loopback()) {
        error = "script debugger: refusing to listen on " + impl.options.address +
                ": only a loopback address (127.0.0.1 or ::1) is allowed, as the debugger gives full "
                "control over the game";
        return false;
    }
    auto n = std::make_unique<Impl::Network>();
    const tcp::endpoint endpoint(address, impl.options.port);
    const std::string where = impl.options.address + ":" + std::to_string(impl.options.port);
    if (n->acceptor.open(endpoint.protocol(), ec); ec) {
        error = "script debugger: cannot open a socket for " + where + ": " + ec.message();
        return false;
    }
    // Lets a restart bind the port while old connections still linger. bind overwrites ec, so a
    // failure here does not stop the start.
    n->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (n->acceptor.bind(endpoint, ec); ec) {
        error = "script debugger: cannot listen on " + where + ": " + ec.message();
        return false;
    }
    if (n->acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) {
        error = "script debugger: cannot listen on " + where + ": " + ec.message();
        return false;
    }
    // With port 0 the system picks a free port, so the real number is read back from the socket.
    impl.port = n->acceptor.local_endpoint(ec).port();
    // Counterpart of Shutdown in Stop, called before the thread runs and thus before a client can
    // attach.
    impl.state.Reopen();
    n->work.emplace(asio::make_work_guard(n->io));
    // The first accept is armed before the thread exists, so two threads do not use the acceptor
    // at once.
    impl.Accept(*n);
    // The raw io pointer survives the move of n below, because only the unique_ptr changes hands
    // and the Network stays where it is.
    n->thread = std::thread([io = &n->io] { Engine::RunReportingUnhandled([io] { io->run(); }); });
    Engine::Debug::Log("script debugger: listening on " + impl.options.address + ":" +
                       std::to_string(impl.port.load()));
    std::lock_guard lock(impl.netMutex);
    // Published last, so SendToClient and Stop find either nothing or a running network. On the
    // early returns above, the local Network is simply destroyed.
    impl.net = std::move(n);
    return true;
}

void DebugAdapterServer::Stop() {
    Impl& impl = *m_impl;
    std::unique_ptr<Impl::Network> n;
    {
        std::lock_guard lock(impl.netMutex);
        // Taken out under the lock, so a second Stop returns early and SendToClient posts nothing
        // more. The lock is released before the join.
        n = std::move(impl.net);
    }
    if (!n) {
        return;
    }
    impl.state.Shutdown();
    // Acceptor, session and timer belong to the network thread, so they are shut down there. np
    // stays valid because the join below comes before n is destroyed.
    asio::post(n->io, [np = n.get()] {
        boost::system::error_code ignored;
        np->acceptor.close(ignored);
        if (np->session) {
            np->session->Send(MakeDapEvent("terminated"));
            np->session->Send(MakeDapEvent("exited", {{"exitCode", 0}}));
            np->session->CloseAfterWrites();
        }
        // CloseAfterWrites can end in OnClosed, which resets the pointer, so it is tested again.
        if (np->session) {
            // A client that does not read must not hold the shutdown.
            np->closeTimer.expires_after(CLOSE_GRACE);
            np->closeTimer.async_wait([np](const boost::system::error_code& error) {
                // A cancel from OnClosed arrives as an error. The session test covers a timer that
                // expired just as the session closed.
                if (!error && np->session) {
                    np->session->Close();
                }
            });
        }
        // With the guard gone, run() returns once the remaining handlers are done, which lets the
        // join finish.
        np->work.reset();
    });
    n->thread.join();
    impl.port = 0;
}

uint16_t DebugAdapterServer::Port() const {
    return m_impl->port.load();
}

int DebugAdapterServer::HookMask() const {
    return m_impl->state.HookMask();
}

void DebugAdapterServer::SetHookMaskChanged(std::function<void()> onChange) {
    m_impl->state.SetMaskListener(std::move(onChange));
}

// Called by the Lua hook, possibly for a coroutine, which is why L is passed on instead of the
// main state. The checks go from cheap to costly, since this can run for each executed line.
void DebugAdapterServer::OnHook(lua_State* L, lua_Debug* ar) {
    Impl& impl = *m_impl;
    if (ar->event != LUA_HOOKLINE) {
        return;
    }
    DebuggerState::View& view = impl.view;
    // The view is refreshed only when the version has moved, so unchanged state costs one
    // comparison.
    if (impl.state.Version() != view.version) {
        impl.state.Refresh(view);
    }
    if (!view.attached) {
        return;
    }
    const char* reason = nullptr;
    const int line = ar->currentline;
    // HasLine needs no path and goes first. lua_getinfo must run before ar->source is read. A
    // leading '@' marks a chunk loaded from a file and is skipped, so "@scripts/a.lua" is matched
    // as "scripts/a.lua".
    if (view.breakpoints.HasLine(line) && lua_getinfo(L, "S", ar) != 0 && ar->source != nullptr &&
        ar->source[0] == '@' &&
        view.breakpoints.Matches(BreakpointTable::NormalisePath(ar->source + 1), line)) {
        // Tested before pause and step, so a line that satisfies several is reported as a
        // breakpoint.
        reason = "breakpoint";
    } else if (view.pause) {
        reason = "pause";
    } else if (view.step.mode == StepMode::In) {
        // Step in ends at the next line wherever it runs, even in another coroutine.
        reason = "step";
    } else if (view.step.mode != StepMode::None && view.step.thread == L) {
        // One probe instead of a full count: the depth is at most n when level n is missing.
        lua_Debug probe;
        // Level n exists only when the stack is deeper than n. Stepping over from depth 3 probes
        // level 3 and stops at depth 3 or less; stepping out probes level 2 and stops at depth 2
        // or less.
        const int limit = view.step.mode == StepMode::Over ? view.step.depth : view.step.depth - 1;
        // Stepping out from depth 1 gives limit 0. Level 0 is the running function and would be
        // found, so the step ends without a probe at the next line on that thread.
        if (limit <= 0 || lua_getstack(L, limit, &probe) == 0) {
            reason = "step";
        }
    }
    if (reason != nullptr) {
        impl.StopHere(L, reason);
    }
}

}  // namespace Script
