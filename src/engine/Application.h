#pragma once
// Application: the running application's folders, version, platform and lifecycle controls.
// Values come from the DeviceProfile; setters change the running state only.
#include <functional>
#include <string>

#include "engine/DeviceProfile.h"

namespace Engine {

class Application {
public:
    static std::string persistentDataPath();
    static std::string streamingAssetsPath();
    static std::string temporaryCachePath();
    static std::string version();
    static std::string identifier();
    static RuntimePlatform platform();
    static bool isEditor() { return false; }
    static bool isMobilePlatform();

    static bool runInBackground();
    static void SetRunInBackground(bool value);
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);

    // Asks the loop to stop: OnApplicationQuit callbacks run at the end of the current frame.
    static void Quit();
    static bool isQuitRequested();
    // Runs once when the application quits, after the behaviours' OnApplicationQuit.
    static int AddQuittingListener(std::function<void()> listener);

    // Opens an address in the system's browser (never through a shell). Tests replace the
    // opener to record the address instead.
    static bool OpenURL(const std::string& url);
    static void SetUrlOpener(std::function<bool(const std::string&)> opener);

    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability reachability);
};

}  // namespace Engine
