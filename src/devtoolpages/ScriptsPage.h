#pragma once
// ScriptsPage ("scripts"): the hot-fix modules loaded in the script domain with their source
// files, a button that reloads the script sources into the running game (ScriptReload; only
// when the run named a source folder, as the client does with --dev), the last reload's
// result, and the last script errors with their file and line (ScriptErrorLog), newest first.
#include <string>

#include "devtoolpages/LivePage.h"

namespace QOV::DevTool::Framework {

class ScriptsPage : public LivePage {
protected:
    void Draw() override;
};

}  // namespace QOV::DevTool::Framework
