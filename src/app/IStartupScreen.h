#pragma once
// IStartupScreen: the loading view's contract, driven by the start-up sequence and the patch
// host: show, progress 0..1, a status line and a download-size line. Main thread only.
#include <string>

namespace Startup {

class IStartupScreen {
public:
    virtual ~IStartupScreen() = default;
    virtual void OnInit() = 0;
    virtual void SetProgress(float progress) = 0;
    virtual void OnMessage(const std::string& msg) = 0;
    virtual void OnUpdateDownloadSize(const std::string& content) = 0;
};

}  // namespace Startup
