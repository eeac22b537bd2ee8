#include "content/ScriptBindings.h"

#include "content/AssetsManager.h"
#include "content/FileHelper.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "packages/Assets.h"
#include "script/Binding.h"

namespace Core {

namespace {
// Loads keep their asset alive in Lua through the owned handle of the asset object.
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<Engine::Asset>& asset) {
    return std::dynamic_pointer_cast<T>(asset);
}
}  // namespace

void RegisterContentScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    Script::ScriptDelegate::Register<void(std::shared_ptr<Engine::Texture2D>)>();
    Script::ScriptDelegate::Register<void(std::shared_ptr<Engine::TextAsset>)>();
    Class<Engine::TextAsset>(L, "Engine.TextAsset")
        .Property("text", [](Engine::TextAsset& a) { return a.text(); })
        .Property("bytes", [](Engine::TextAsset& a) { return a.bytes; });
    Class<Engine::Texture2D>(L, "Engine.Texture2D");
    Class<Packages::SpriteAsset>(L, "Engine.Sprite")
        .Property("texture", [](Packages::SpriteAsset& s) { return s.texture; })
        .Field("rect", &Packages::SpriteAsset::rect);
    Static(L, "Core.AssetsManager")
        .Function("GetSprite",
                  [](const std::string& atlas, const std::string& sprite) {
                      return AssetsManager::GetSprite(atlas, sprite);
                  })
        .Function("IsHasAsset", [](const std::string& name) { return AssetsManager::IsHasAsset(name); })
        // Load of the two element types script code reads: text assets and textures.
        .Function(
            "Load",
            [](const std::string& path) { return As<Engine::TextAsset>(AssetsManager::LoadObject(path)); })
        .Function(
            "LoadTexture",
            [](const std::string& path) { return As<Engine::Texture2D>(AssetsManager::LoadObject(path)); })
        .Function(
            "LoadAsync",
            [](const std::string& path, std::function<void(std::shared_ptr<Engine::TextAsset>)> onCompleted) {
                AssetsManager::LoadAsync(path, typeid(Engine::TextAsset),
                                         [onCompleted](std::shared_ptr<Engine::Asset> asset) {
                                             if (onCompleted) onCompleted(As<Engine::TextAsset>(asset));
                                         });
            })
        .Function("DownloadTexture",
                  [](const std::string& uid, const std::string& url,
                     std::function<void(std::shared_ptr<Engine::Texture2D>)> onCompleted) {
                      AssetsManager::DownloadTexture(uid, url, std::move(onCompleted));
                  })
        .Function("Unload",
                  [](const std::string& path, bool isImmediate) { AssetsManager::Unload(path, isImmediate); })
        .StaticProperty("RemoteJson", [] { return AssetsManager::RemoteJson(); })
        .StaticProperty("RemoteResVer", [] { return AssetsManager::RemoteResVer(); });
    Static(L, "Core.FileHelper")
        .Function("ReadDecryptFile",
                  [](const std::string& fileName, const std::string& key) {
                      return FileHelper::ReadDecryptFile(fileName, key);
                  })
        .Function("WriteDecryptFile",
                  [](const std::string& fileName, const std::string& json, const std::string& key) {
                      return FileHelper::WriteDecryptFile(fileName, json, key);
                  })
        .Function("DeleteDir", [](const std::string& dirName) { FileHelper::DeleteDir(dirName); });
}

}  // namespace Core
