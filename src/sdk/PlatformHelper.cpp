/*
 * Answers platform questions from engine values and, for network addresses, from the system's
 * resolver. The safe-area methods build on each other: SafeArea asks IsSafeArea, which looks at
 * the screen first and then at the device model. GetLocalIp filters what HostAddresses collects.
 * The only state kept here is the cached result of the model check.
 */
#include "sdk/PlatformHelper.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/Screen.h"
#include "engine/ServiceState.h"
#include "engine/SystemInfo.h"

namespace Helper {
namespace {

struct PlatformState {
    // Empty means not yet worked out, which differs from a stored false.
    std::optional<bool> isSpecialDevice;
};

Engine::ServiceState<PlatformState> s_state;

constexpr std::array<std::string_view, 3> kSpecialModels{"OPPO PBAM00", "OPPO PBBM30", "OPPO PBATM00"};

}  // namespace

std::string PlatformHelper::DeviceModel() {
    return Engine::SystemInfo::deviceModel();
}

int PlatformHelper::OSIndex() {
    switch (Engine::Application::platform()) {
        case Engine::RuntimePlatform::Android:
            return 1;
        case Engine::RuntimePlatform::IPhonePlayer:
            return 2;
        case Engine::RuntimePlatform::WebGLPlayer:
            return 3;
        case Engine::RuntimePlatform::LinuxPlayer:
            return 4;
        case Engine::RuntimePlatform::WindowsPlayer:
            return 5;
        default:
            return 0;
    }
}

std::string PlatformHelper::AppDataPath() {
    return Engine::Application::persistentDataPath() + "/";
}
std::string PlatformHelper::LoadBundlePath() {
    return AppDataPath() + "Bundles/";
}
std::string PlatformHelper::SteamingBundlePath() {
    return Engine::Application::streamingAssetsPath() + "/Bundles/";
}

std::string PlatformHelper::CopyBundlePath() {
    // With the error code overload a failed lookup does not throw; the path is then empty and the
    // result starts at "/Build/Bundles/".
    std::error_code ec;
    std::string path = std::filesystem::current_path(ec).string() + "/Build/Bundles/" + Name();
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool PlatformHelper::IsSpecialDevice() {
    auto& state = s_state.Get();
    if (!state.isSpecialDevice) {
        const std::string model = DeviceModel();
        // The search is for a case-sensitive substring, so extra text before or after the model
        // code does not prevent a match.
        state.isSpecialDevice =
            std::any_of(kSpecialModels.begin(), kSpecialModels.end(),
                        [&](std::string_view code) { return model.find(code) != std::string::npos; });
    }
    return *state.isSpecialDevice;
}

bool PlatformHelper::IsSafeArea() {
    return Engine::Screen::safeArea().x > 0 || IsSpecialDevice();
}

Engine::Rect PlatformHelper::StandardSafeArea() {
    const auto width = static_cast<float>(Engine::Screen::width());
    const auto height = static_cast<float>(Engine::Screen::height());
    // The left inset scales with the screen: a width of 2400 gives an x of about 110.
    return {width * 0.045833334f, 0, width, height};
}

Engine::Rect PlatformHelper::SafeArea() {
    return IsSafeArea() ? StandardSafeArea() : Engine::Screen::safeArea();
}

std::string PlatformHelper::LastIpv4(const std::vector<std::string>& addresses) {
    std::string last;
    for (const std::string& address : addresses) {
        in_addr parsed{};
        // inet_pton returns 1 only for a valid dotted IPv4 text, so IPv6 entries and malformed
        // texts are skipped. Each match overwrites the one before: a list of IPv4, IPv6, IPv4
        // yields the third entry.
        if (inet_pton(AF_INET, address.c_str(), &parsed) == 1) last = address;
    }
    return last;
}

std::vector<std::string> PlatformHelper::HostAddresses() {
    // A list that is set but empty is returned too, so it suppresses the lookup.
    if (const auto& listed = Engine::Device::Profile().hostAddresses) return *listed;
    std::array<char, 256> host{};
    // Passing one byte less than the buffer holds keeps the final zero in place, so the name stays
    // terminated even if it is cut short.
    if (gethostname(host.data(), host.size() - 1) != 0) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type avoids getting the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.data(), nullptr, &hints, &results) != 0) return {};
    std::vector<std::string> addresses;
    for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
        // The IPv6 length, which includes the terminator, is also enough for an IPv4 text.
        std::array<char, INET6_ADDRSTRLEN> text{};
        const void* raw = nullptr;
        if (entry->ai_family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        else if (entry->ai_family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        // For other address families raw stays null and the entry is skipped.
        if (raw && inet_ntop(entry->ai_family, raw, text.data(), text.size()))
            addresses.emplace_back(text.data());
    }
    // The list belongs to the resolver and is freed only after the loop; the collected strings are
    // copies and outlive it.
    freeaddrinfo(results);
    return addresses;
}

std::string PlatformHelper::GetLocalIp() {
    return LastIpv4(HostAddresses());
}

}  // namespace Helper
