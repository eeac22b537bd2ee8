// PackageSystem: the loads (synchronous, asynchronous on the loader thread, scenes), the
// records of loaded assets and their holds.
#include <functional>
#include <optional>
#include <stdexcept>

#include "async/Await.h"
#include "async/Task.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "packages/PackageSystem.h"
#include "packages/PackageSystemState.h"
#include "packages/formats/Location.h"
#include "packages/loading/AssetDecoder.h"
#include "packages/loading/ContentSource.h"
#include "packages/loading/LoaderThread.h"

namespace Packages {
using namespace Detail;
namespace {

std::string location_not_scene(const std::string& location) {
    return location + " is not a scene in the packages";
}

void LogRefused(const std::string& location, const std::string& why) {
    Engine::Debug::LogError("PackageSystem: location \"" + location + "\" refused: " + why);
}

std::shared_ptr<HandleState> NewHandle(State& s, const std::string& location) {
    auto h = std::make_shared<HandleState>();
    h->location = location;
    h->generation = s.generation;
    uint64_t generation = s.generation;
    h->onRelease = [generation](HandleState& state) {
        if (!StateExists() || S().generation != generation) {
            return;
        }
        auto it = S().records.find(state.location);
        if (it != S().records.end() && it->second.refs > 0) {
            --it->second.refs;
        }
    };
    return h;
}

void Hold(State& s, HandleState& h, const std::string& location) {
    Record& r = s.records[location];
    h.asset = r.asset;
    h.counted = true;
    ++r.refs;
}

using AssetResult = Result<std::shared_ptr<Engine::Asset>>;

// What reading one location gives: the decoded asset and, for a sprite, its texture location
// and (unless that texture was loaded already) the decoded texture.
struct LoadedAsset {
    AssetResult asset = AssetResult::Fail({});
    std::string textureLocation;
    std::optional<AssetResult> texture;
};

// Reads and decodes a location (any thread: the source is safe to read from several).
// textureLoaded tells whether a sprite's texture is loaded already, so it is not read again.
LoadedAsset ReadAndDecode(ContentSource& source, const std::string& location, AssetType type,
                          const std::function<bool(const std::string&)>& textureLoaded) {
    LoadedAsset out;
    auto bytes = source.ReadBytes(location);
    if (!bytes) {
        out.asset = AssetResult::Fail(bytes.Error());
        return out;
    }
    if (type == AssetType::Sprite) {
        auto tex = AssetDecoder::SpriteTextureLocation(bytes.Value());
        if (!tex) {
            out.asset = AssetResult::Fail(location + ": " + tex.Error());
            return out;
        }
        out.textureLocation = tex.Value();
        if (!textureLoaded(out.textureLocation)) {
            auto tb = source.ReadBytes(out.textureLocation);
            out.texture =
                tb ? AssetDecoder::Decode(AssetType::Texture, out.textureLocation, std::move(tb.Value()))
                   : AssetResult::Fail(tb.Error());
        }
    }
    out.asset = AssetDecoder::Decode(type, location, std::move(bytes.Value()));
    return out;
}

bool IsFresh(const State& s, const std::string& location) {
    auto it = s.records.find(location);
    return it != s.records.end() && it->second.sourceGeneration == s.sourceGeneration;
}

// Main thread: gives a decoded sprite its texture (the one decoded with it, which is then
// recorded, or the one loaded already). Other assets pass unchanged.
Status AttachSpriteTexture(State& s, const std::string& location, uint64_t sourceGeneration,
                           LoadedAsset& loaded) {
    if (loaded.textureLocation.empty()) {
        return Status::Success();
    }
    const std::string& textureLocation = loaded.textureLocation;
    std::shared_ptr<Engine::Texture2D> texture;
    if (loaded.texture && loaded.texture->Ok()) {
        texture = std::dynamic_pointer_cast<Engine::Texture2D>(loaded.texture->Value());
        if (texture && sourceGeneration == s.sourceGeneration && !IsFresh(s, textureLocation)) {
            Record& r = s.records[textureLocation];
            r.asset = texture;
            r.sourceGeneration = sourceGeneration;
        }
    }
    if (!texture) {
        auto rec = s.records.find(textureLocation);
        if (rec != s.records.end()) {
            texture = std::dynamic_pointer_cast<Engine::Texture2D>(rec->second.asset);
        }
    }
    if (!texture) {
        return Status::Failure(location + ": its atlas texture " + textureLocation + " cannot be loaded");
    }
    std::static_pointer_cast<SpriteAsset>(loaded.asset.Value())->texture = texture;
    return Status::Success();
}

// Records a loaded asset unless a fresh record exists; returns the asset the record holds.
std::shared_ptr<Engine::Asset> RecordAsset(State& s, const std::string& location, uint64_t sourceGeneration,
                                           std::shared_ptr<Engine::Asset> asset) {
    auto existing = s.records.find(location);
    if (existing != s.records.end() && existing->second.sourceGeneration == s.sourceGeneration) {
        return existing->second.asset;
    }
    Record& r = s.records[location];
    r.asset = std::move(asset);
    r.sourceGeneration = sourceGeneration;
    return r.asset;
}

// Loads a location and (for sprites) its texture on the calling thread. Main thread.
AssetResult LoadNow(State& s, const std::string& location) {
    auto it = s.records.find(location);
    if (it != s.records.end() && it->second.sourceGeneration == s.sourceGeneration) {
        return it->second.asset;
    }
    auto info = s.source->Find(location);
    if (!info) {
        return AssetResult::Fail({});
    }
    LoadedAsset loaded = ReadAndDecode(*s.source, location, info->type,
                                       [&s](const std::string& texture) { return IsFresh(s, texture); });
    if (!loaded.asset) {
        return loaded.asset;
    }
    if (Status st = AttachSpriteTexture(s, location, s.sourceGeneration, loaded); !st.ok) {
        return AssetResult::Fail(st.error);
    }
    // No fresh record exists (checked above, and decoding does not add this location).
    Record& r = s.records[location];
    r.asset = loaded.asset.Value();
    r.sourceGeneration = s.sourceGeneration;
    return r.asset;
}

// Runs work on the loader thread; the task completes on the main thread. When the loader drops
// the job (shutdown), the task fails, so the awaiting load ends without touching the state.
Async::Task<LoadedAsset> OnLoaderThread(State& s, int priority, std::function<LoadedAsset()> work) {
    struct Job {
        Async::TaskCompletionSource<LoadedAsset> done;
        std::function<LoadedAsset()> work;
        ~Job() {
            done.SetException(std::make_exception_ptr(std::runtime_error("the package system shut down")));
        }
    };
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    auto task = job->done.GetTask();
    s.loader->Submit(priority, [job] { job->done.SetResult(job->work()); });
    return task;
}

// The asynchronous load: the checks, the read and decode on the loader thread, then recording
// and holding on the main thread, never in the frame that started it.
Async::Task<void> LoadAsync(std::shared_ptr<HandleState> h, std::string location, int priority) {
    const uint64_t generation = S().generation;
    const int startFrame = Engine::Time::frameCount();
    std::optional<LoadedAsset> loaded;
    uint64_t sourceGeneration = 0;
    bool holdRecord = false;
    {
        State& s = S();
        if (std::string why = Location::Validate(location); !why.empty()) {
            LogRefused(location, why);
            h->error = why;
        } else if (!s.initialized || !s.source) {
            h->error = "the package system has no active content";
        } else if (IsFresh(s, location)) {
            holdRecord = true;
        } else if (auto info = s.source->Find(location)) {
            std::shared_ptr<ContentSource> source = s.source;
            sourceGeneration = s.sourceGeneration;
            // A sprite's texture (its first dependency) is read too unless it is loaded.
            std::string loadedTexture;
            if (info->type == AssetType::Sprite && !info->dependencies.empty() &&
                IsFresh(s, info->dependencies.front())) {
                loadedTexture = info->dependencies.front();
            }
            AssetType type = info->type;
            // Named, not temporaries inside co_await (GCC 12 may destroy those twice).
            std::function<LoadedAsset()> work = [source, location, type, loadedTexture] {
                return ReadAndDecode(*source, location, type, [&loadedTexture](const std::string& texture) {
                    return texture == loadedTexture;
                });
            };
            Async::Task<LoadedAsset> read = OnLoaderThread(s, priority, std::move(work));
            try {
                loaded = co_await read;
            } catch (const std::exception&) {
                co_return;  // shut down: the handle never finishes, as for every load in flight
            }
        }
    }
    if (Engine::Time::frameCount() <= startFrame) {
        Async::WaitAwaiter nextFrame = Async::NextFrame();
        co_await nextFrame;
    }
    if (!StateExists() || S().generation != generation) {
        co_return;
    }
    State& s = S();
    if (holdRecord) {
        if (!h->released) {
            Hold(s, *h, location);
        }
    } else if (loaded) {
        Status st = loaded->asset ? AttachSpriteTexture(s, location, sourceGeneration, *loaded)
                                  : Status::Failure(loaded->asset.Error());
        if (!st.ok) {
            h->error = st.error;
            Engine::Debug::LogWarning("PackageSystem: " + h->error);
        } else if (!h->released) {
            RecordAsset(s, location, sourceGeneration, loaded->asset.Value());
            Hold(s, *h, location);
        }
    }
    h->Finish();
}

}  // namespace

AssetHandle PackageSystem::LoadAssetSync(const std::string& location) {
    State& s = S();
    auto h = NewHandle(s, location);
    h->done = true;
    if (std::string why = Location::Validate(location); !why.empty()) {
        LogRefused(location, why);
        h->error = why;
        return AssetHandle(h);
    }
    if (!s.initialized || !s.source) {
        h->error = "the package system has no active content";
        Engine::Debug::LogWarning("PackageSystem: cannot load " + location + ": " + h->error);
        return AssetHandle(h);
    }
    auto asset = LoadNow(s, location);
    if (!asset) {
        h->error = asset.Error();
        if (!h->error.empty()) {
            Engine::Debug::LogWarning("PackageSystem: " + h->error);
        }
        return AssetHandle(h);
    }
    Hold(s, *h, location);
    return AssetHandle(h);
}

AssetHandle PackageSystem::LoadAssetAsync(const std::string& location, int priority) {
    auto h = NewHandle(S(), location);
    LoadAsync(h, location, priority);
    return AssetHandle(h);
}

SceneHandle PackageSystem::LoadSceneAsync(const std::string& location, bool activateOnLoad, int priority) {
    auto state = std::make_shared<SceneHandleState>();
    state->location = location;
    state->activateOnLoad = activateOnLoad;
    std::string name = Location::StripExtension(location);
    if (size_t slash = name.rfind('/'); slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    state->sceneName = name;
    AssetHandle asset = LoadAssetAsync(location, priority);
    asset.OnDone([state, asset]() mutable {
        auto scene = asset.GetAsset<SceneAsset>();
        if (!scene) {
            state->Fail(asset.LastError().empty() ? location_not_scene(state->location) : asset.LastError());
            return;
        }
        state->pendingDocument = std::make_shared<Engine::Json>(scene->document);
        asset.Release();
        if (state->activateOnLoad) {
            state->Build();
        } else {
            state->done = true;  // loaded; ActivateScene builds it
        }
    });
    return SceneHandle(state);
}

void PackageSystem::UnloadUnusedAssets() {
    if (!StateExists()) {
        return;
    }
    State& s = S();
    for (auto it = s.records.begin(); it != s.records.end();) {
        it = it->second.refs == 0 ? s.records.erase(it) : std::next(it);
    }
}

size_t PackageSystem::LoadedAssetCount() {
    return StateExists() ? S().records.size() : 0;
}

std::optional<AssetInfoResult> PackageSystem::GetAssetInfo(const std::string& location) {
    if (!Location::IsValid(location) || !StateExists() || !S().source) {
        return std::nullopt;
    }
    auto info = S().source->Find(location);
    if (!info) {
        return std::nullopt;
    }
    return AssetInfoResult{info->location, info->type, info->packageName};
}

}  // namespace Packages
