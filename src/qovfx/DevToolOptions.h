#pragma once
// DevToolOptions: the framework's start-up option for the developer tool, the "devTool" member
// of the sandbox configuration ({"enabled": false, "port": 5566}). The tool starts only when
// this says enabled and the native side allows it (Engine::DeviceProfile::devToolEnabled); see
// QOVDevTool.
namespace Qovfx {

struct DevToolOptions {
    static constexpr int DEFAULT_PORT = 5566;

    bool enabled = false;
    int port = DEFAULT_PORT;  // 0: any free port (tests); a taken port moves to the next ones
};

}  // namespace Qovfx
