#pragma once
// Host processors of evaluation requests from the browser. A processor returns true when it
// took the request and will answer it later through DevToolService::SendEvalResult. Processors
// run on the tool's server thread.

#include <functional>

#include "devtool/messages/UIRecords.h"

namespace QOV::DevTool {

using ProcessEvalRefl = std::function<bool(const UIEvalRefl& refl, const UIEvalData& evaldata)>;
using ProcessEvalAPIMessage = std::function<bool(const UIEvalAPIMsg& apimessaeg, const UIEvalData& evaldata)>;

}  // namespace QOV::DevTool
