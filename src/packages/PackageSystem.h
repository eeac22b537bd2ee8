#pragma once
// PackageSystem: the asset-package system of the client (one package per process).
//
// Set-up: Initialize(parameters) in one of three modes, then await the returned operation.
//   Development: locations straight from the source folder (no packages).
//   Offline:     the packages shipped inside the application (a packer output folder).
//   Host:        the content server below hostServer, cached on the device under cacheRoot.
// Host-mode update: UpdateStaticVersion -> UpdateManifest(version) -> CreatePatchDownloader
// (tags) -> BeginDownload. The version stays the previous one (and loadable) until every file
// of a plan is cached; then it is activated and files no version uses are removed.
// Loading: LoadAssetSync / LoadAssetAsync / LoadSceneAsync by location, GetAssetInfo,
// UnloadUnusedAssets. Every location is checked (Location::Validate) in every mode.
// Per frame: Update() runs in the engine's Update stage (hooked at Initialize): worker
// results, progress callbacks and completed loads are delivered there, on the main thread.
// Shutdown() (and Runtime::ResetForTests) stops the worker threads; staging files stay for a
// later resume. Errors: operations fail with a text; loads log a warning and hold no asset.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "packages/device/AsyncOperation.h"
#include "packages/device/HttpWorker.h"
#include "packages/device/PatchDownloader.h"
#include "packages/loading/AssetHandle.h"
#include "packages/loading/AssetType.h"
#include "packages/loading/SceneHandle.h"

namespace Packages {

enum class EPlayMode { Development, Offline, Host };

struct InitializeParameters {
    EPlayMode mode = EPlayMode::Offline;
    std::string packageName = "DefaultPackage";
    std::string locationRoot = "Assets/Bundles";
    std::string developmentRoot;  // Development: the project folder holding locationRoot
    std::string builtinRoot;      // Offline: folder with the shipped version file, manifest, packages
    std::string cacheRoot;        // Host: device cache folder
    std::string hostServer;       // Host: "{server}/{channel}/{appVersion}/Android"
    // Host mode supports one configuration of these three (others are refused at Initialize):
    std::string fallbackHostServer;    // empty: no fallback host
    bool decryption = false;           // package bytes are stored as they are
    bool clearCacheWhenDirty = false;  // the cache is kept
    // PEM of the Ed25519 key that signs version files; required in host mode (Initialize
    // fails without a usable one). An unsigned or wrongly signed version file is refused.
    std::string publicKeyPem;
    TransferLimits limits;
    uint64_t diskSpaceMargin = 1 << 20;  // bytes kept free beyond a plan
};

struct AssetInfoResult {
    std::string location;
    AssetType type;
    std::string packageName;
};

class PackageSystem {
public:
    static std::shared_ptr<InitializationOperation> Initialize(const InitializeParameters& parameters);
    static bool IsInitialized();
    static EPlayMode PlayMode();
    static void Shutdown();
    static void Update();

    static std::shared_ptr<UpdateStaticVersionOperation> UpdateStaticVersion(float timeoutSeconds);
    static std::shared_ptr<UpdateManifestOperation> UpdateManifest(int32_t resourceVersion,
                                                                   float timeoutSeconds);
    static std::shared_ptr<PatchDownloader> CreatePatchDownloader(const std::vector<std::string>& tags,
                                                                  int maxConcurrent, int retryCount);
    // The version loads come from; -1 when none is active.
    static int32_t ActiveResourceVersion();

    static AssetHandle LoadAssetSync(const std::string& location);
    static AssetHandle LoadAssetAsync(const std::string& location, int priority = 0);
    template <class T>
    static std::shared_ptr<T> LoadAssetSyncAs(const std::string& location, AssetHandle* handleOut = nullptr) {
        AssetHandle h = LoadAssetSync(location);
        if (handleOut) *handleOut = h;
        return h.GetAsset<T>();
    }
    static SceneHandle LoadSceneAsync(const std::string& location, bool activateOnLoad = true,
                                      int priority = 100);
    static void UnloadUnusedAssets();
    static std::optional<AssetInfoResult> GetAssetInfo(const std::string& location);
    // Number of assets the system keeps loaded (tests, diagnostics).
    static size_t LoadedAssetCount();

    // Test hook: replaces the free-space query of the cache folder.
    static void SetFreeSpaceQueryForTests(std::function<std::optional<uint64_t>(const std::string&)> query);
};

}  // namespace Packages
