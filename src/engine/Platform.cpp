// Application, Screen, SystemInfo and Device: the platform facts of the running process.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <mutex>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Screen.h"
#include "engine/ServiceState.h"
#include "engine/SystemInfo.h"
#include "engine/detail/World.h"

// POSIX leaves the declaration of environ to the program. LaunchBrowser hands it on so that the
// child process gets this process's environment.
extern char** environ;

namespace Engine {

namespace {
// Backs the platform accessors below. The current width and height are kept apart from the
// profile, because SetResolution changes them while the profile keeps the screen size it was
// given.
struct PlatformState {
    std::mutex mutex;  // reachability and the profile are read by socket worker threads
    DeviceProfile profile;
    bool runInBackground = false;
    int targetFrameRate = -1;
    bool fullScreen = true;
    int sleepTimeout = SleepTimeout::SystemSetting;
    int width = 0, height = 0;
    std::vector<Color32> frameBuffer;
    // Optional pixel source that FrameBuffer() calls; its result is cached in frameBuffer until
    // the frame count, the screen size or MarkFrameDrawn makes it stale.
    std::function<std::vector<Color32>()> frameReader;
    int frameReadAt = -1;  // frame count of the last read-back
    std::function<bool(const std::string&)> urlOpener;
    std::vector<std::pair<int, std::function<void()>>> quitting;
    int nextListenerId = 1;
    PlatformState() {
        width = profile.screenWidth;
        height = profile.screenHeight;
    }
};
ServiceState<PlatformState> s_platform;

std::string CurrentDirectory() {
    return std::filesystem::current_path().string();
}

bool LaunchBrowser(const std::string& url) {
    // Argument vector, no shell: the address cannot become a command.
    pid_t pid = 0;
    // argv needs writable char pointers, so both strings are local copies that stay alive across
    // the spawn call. The null entry ends the vector.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // posix_spawnp looks the program up in PATH and returns an error number instead of setting
    // errno, so zero means success. The call does not wait for the browser.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    return true;
}
}  // namespace

// Replaces the whole profile and starts again from its screen size, which drops an earlier
// SetResolution. Run-in-background, frame rate, full-screen and sleep settings stay as they were.
void Device::SetProfile(const DeviceProfile& profile) {
    auto& s = s_platform.Get();
    std::lock_guard lock(s.mutex);
    s.profile = profile;
    s.width = profile.screenWidth;
    s.height = profile.screenHeight;
    // The cached pixels belong to the old size; FrameBuffer() fills the buffer again on its next
    // call.
    s.frameBuffer.clear();
}
const DeviceProfile& Device::Profile() {
    return s_platform.Get().profile;
}

// The fallback is worked out on each call, so it follows the process's working directory. Nothing
// is created on disk here.
std::string Application::persistentDataPath() {
    const auto& p = Device::Profile();
    return p.persistentDataPath.empty() ? CurrentDirectory() + "/qov-data" : p.persistentDataPath;
}
std::string Application::streamingAssetsPath() {
    const auto& p = Device::Profile();
    return p.streamingAssetsPath.empty() ? CurrentDirectory() + "/qov-streaming" : p.streamingAssetsPath;
}
// Builds on persistentDataPath(), so a profile that sets only that folder also moves the cache:
// "/data/app" gives "/data/app/cache".
std::string Application::temporaryCachePath() {
    const auto& p = Device::Profile();
    return p.temporaryCachePath.empty() ? persistentDataPath() + "/cache" : p.temporaryCachePath;
}
std::string Application::version() {
    return Device::Profile().version;
}
std::string Application::identifier() {
    return Device::Profile().identifier;
}
RuntimePlatform Application::platform() {
    return Device::Profile().platform;
}
bool Application::isMobilePlatform() {
    const auto p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
bool Application::runInBackground() {
    return s_platform.Get().runInBackground;
}
void Application::SetRunInBackground(bool value) {
    s_platform.Get().runInBackground = value;
}
int Application::targetFrameRate() {
    return s_platform.Get().targetFrameRate;
}
void Application::SetTargetFrameRate(int fps) {
    s_platform.Get().targetFrameRate = fps;
}

// Only raises a flag in the world and returns, so the caller's code goes on running after it.
void Application::Quit() {
    GetWorld().quitRequested = true;
}
bool Application::isQuitRequested() {
    return GetWorld().quitRequested;
}
// Ids count up from 1 and are not reused when more listeners are added. RaiseQuitting calls the
// listeners in the order they were added.
int Application::AddQuittingListener(std::function<void()> listener) {
    auto& s = s_platform.Get();
    const int id = s.nextListenerId++;
    s.quitting.emplace_back(id, std::move(listener));
    return id;
}

namespace Detail {
void RaiseQuitting() {
    // Iterates over a copy, because a listener may add another one and reallocate the original
    // vector. A listener added during the round is not called in it.
    const auto listeners = s_platform.Get().quitting;
    for (const auto& [id, listener] : listeners) {
        try {
            listener();
        } catch (const std::exception& e) {
            // Logged and swallowed here, so one failing listener does not keep the later ones from
            // running.
            Debug::LogException(e);
        }
    }
}
}  // namespace Detail

// An empty address is refused before any opener sees it. A custom opener replaces the browser
// launch completely, and its result becomes the return value.
bool Application::OpenURL(const std::string& url) {
    if (url.empty()) return false;
    auto& s = s_platform.Get();
    return s.urlOpener ? s.urlOpener(url) : LaunchBrowser(url);
}
// Passing an empty function brings back the default browser launch.
void Application::SetUrlOpener(std::function<bool(const std::string&)> opener) {
    s_platform.Get().urlOpener = std::move(opener);
}

NetworkReachability Application::internetReachability() {
    // Takes the mutex because worker threads ask for this while the main thread may be changing it
    // through SetInternetReachability.
    auto& s = s_platform.Get();
    std::lock_guard lock(s.mutex);
    return s.profile.reachability;
}
void Application::SetInternetReachability(NetworkReachability reachability) {
    auto& s = s_platform.Get();
    std::lock_guard lock(s.mutex);
    s.profile.reachability = reachability;
}

int Screen::width() {
    return s_platform.Get().width;
}
int Screen::height() {
    return s_platform.Get().height;
}
// An area given by the profile wins; otherwise the whole current screen counts, and so follows
// SetResolution by itself.
Rect Screen::safeArea() {
    const auto& s = s_platform.Get();
    if (s.profile.safeArea) return *s.profile.safeArea;
    return {0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
}
float Screen::dpi() {
    return Device::Profile().dpi;
}
bool Screen::fullScreen() {
    return s_platform.Get().fullScreen;
}
void Screen::SetFullScreen(bool value) {
    s_platform.Get().fullScreen = value;
}
// Sets the size without touching the profile's safe area; OnResized is the path that scales it. A
// non-positive size leaves all settings unchanged, full-screen included.
void Screen::SetResolution(int width, int height, bool fullScreen) {
    auto& s = s_platform.Get();
    if (width <= 0 || height <= 0) {
        Debug::LogWarning("Screen.SetResolution: ignoring a non-positive size");
        return;
    }
    s.width = width;
    s.height = height;
    s.fullScreen = fullScreen;
    s.frameBuffer.clear();
}
// Reacts to a new window size. An unchanged or non-positive size returns early, which keeps the
// cached frame and avoids the warning in SetResolution.
void Screen::OnResized(int width, int height) {
    auto& s = s_platform.Get();
    if (width <= 0 || height <= 0 || (width == s.width && height == s.height)) return;
    if (s.profile.safeArea) {
        std::lock_guard lock(s.mutex);
        Rect& area = *s.profile.safeArea;
        // The ratios need the old size, so this must run before SetResolution overwrites it. Going
        // from 2400 to 1200 wide gives sx = 0.5, and an area with x 100 and width 2200 becomes x
        // 50 and width 1100.
        const float sx = static_cast<float>(width) / static_cast<float>(s.width);
        const float sy = static_cast<float>(height) / static_cast<float>(s.height);
        area = {area.x * sx, area.y * sy, area.width * sx, area.height * sy};
    }
    SetResolution(width, height, s.fullScreen);
}
int Screen::sleepTimeout() {
    return s_platform.Get().sleepTimeout;
}
void Screen::SetSleepTimeout(int value) {
    s_platform.Get().sleepTimeout = value;
}
// Returns the pixels of the current frame, calling the frame reader at most once per frame unless
// the size changed or MarkFrameDrawn was called. The reference points at shared state, so later
// calls that refill or clear the buffer change what it shows.
const std::vector<Color32>& Screen::FrameBuffer() {
    auto& s = s_platform.Get();
    // Both factors are widened before multiplying, so the product is not computed in int.
    const size_t size = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    if (s.frameReader && (s.frameReadAt != GetWorld().time.frameCount || s.frameBuffer.size() != size)) {
        s.frameBuffer = s.frameReader();
        s.frameReadAt = GetWorld().time.frameCount;
    }
    // Covers a missing reader as well as one that returned the wrong number of pixels: callers get
    // width * height entries of one solid colour either way.
    if (s.frameBuffer.size() != size) s.frameBuffer.assign(size, Color32{49, 77, 121, 255});
    return s.frameBuffer;
}
void Screen::SetFrameReader(std::function<std::vector<Color32>()> reader) {
    auto& s = s_platform.Get();
    s.frameReader = std::move(reader);
    // Forgets the last read-back, so the new reader is asked on the next FrameBuffer() call even
    // within the same frame.
    s.frameReadAt = -1;
    s.frameBuffer.clear();
}
// Call after drawing: pixels read earlier in the same frame are then out of date, and the next
// FrameBuffer() reads again.
void Screen::MarkFrameDrawn() {
    s_platform.Get().frameReadAt = -1;
}
// Takes over pixels supplied by the caller; a wrong count is logged and the old buffer stays. With
// a frame reader installed, a FrameBuffer() call in a later frame replaces them.
void Screen::SetFrameBuffer(std::vector<Color32> pixels) {
    auto& s = s_platform.Get();
    if (pixels.size() != static_cast<size_t>(s.width) * static_cast<size_t>(s.height)) {
        Debug::LogError("Screen.SetFrameBuffer: pixel count does not match the screen size");
        return;
    }
    s.frameBuffer = std::move(pixels);
}

std::string SystemInfo::deviceModel() {
    return Device::Profile().deviceModel;
}
std::string SystemInfo::deviceUniqueIdentifier() {
    return Device::Profile().deviceUniqueIdentifier;
}
std::string SystemInfo::operatingSystem() {
    return Device::Profile().operatingSystem;
}
int SystemInfo::graphicsDeviceVendorID() {
    return Device::Profile().graphicsDeviceVendorID;
}
std::string SystemInfo::graphicsDeviceVendor() {
    return Device::Profile().graphicsDeviceVendor;
}
int SystemInfo::graphicsMemorySize() {
    return Device::Profile().graphicsMemorySize;
}
int SystemInfo::processorCount() {
    return Device::Profile().processorCount;
}
int SystemInfo::systemMemorySize() {
    return Device::Profile().systemMemorySize;
}

}  // namespace Engine
