#pragma once
// ReflProcessor: the developer tool's "refl" evaluation, a call into the running game's script.
//
//   {"type": "Hotfix.Global", "method": "Add", "param": {"a": 1, "b": 2}}  ->  APIResult data 3
//
// The named static method of the script class is invoked through
// Core::ScriptRuntimeManager::Invoke; the arguments are taken from `param` by the method's
// parameter names (a name the method does not have is refused, one left out is nil). Objects
// and arrays arrive as tables. The first result comes back as JSON (script objects whose class
// lists __fields as those fields). Errors are answered as error results: no assembly loaded
// (NotInited), unknown class or method (NotFound), a method taking self or an unknown argument
// name (ParamInvalid), a script error or a result JSON cannot hold (OperationFailed).
//
// Threads: Make's processor runs on the tool's server thread and only posts the call to the
// main thread (Engine::Runtime::PostToMainThread); Run is main-thread only. The answer goes
// out from the main thread; the service is kept weakly, so a call that outlives it is dropped.
#include <memory>

#include "devtool/DevToolService.h"
#include "devtool/messages/APIResult.h"

namespace QOV::DevTool::Framework {

class ReflProcessor {
public:
    static ProcessEvalRefl Make(const std::weak_ptr<DevToolService>& service);
    static APIResult Run(const UIEvalRefl& refl);
};

}  // namespace QOV::DevTool::Framework
