#pragma once
// Helpers shared by the content front-end tests: component registration, an App with its
// configuration, a development-mode package system over a folder, and the message box.
#include <filesystem>
#include <fstream>
#include <string>

#include "app/App.h"
#include "app/AppConfig.h"
#include "async/Await.h"
#include "core/Logger.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UISystem.h"
#include "packages/PackageSystem.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "patchhost/RegisterContentComponents.h"
#include "support/EngineTest.h"

namespace ContentTest {

// Logger writes from Init on (before it, only exceptions pass).
inline void StartLogger() {
    Core::Logger::Init(Engine::Application::persistentDataPath());
}

// Steps frames (with real pauses, for the worker threads) until the task completes.
template <class T>
bool Finish(const Async::Task<T>& task, double seconds = 20) {
    return Async::StepUntilRealtime([&task] { return task.IsCompleted(); }, seconds);
}

inline void RegisterAll() {
    Engine::UISystem::RegisterComponents();
    Startup::App::RegisterComponents();
    Core::RegisterContentComponents();
}

// The root application object with the default configuration, and a canvas.
inline std::shared_ptr<Startup::AppConfig> MakeApp() {
    Engine::GameObject::CreateUI("Canvas")->AddComponent<Engine::Canvas>();
    Engine::GameObject::Create("Root")->AddComponent<Startup::App>();
    return Startup::App::Config();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Development mode over root/Assets/Bundles; steps frames until the initialisation ends.
inline bool InitDevelopment(const std::filesystem::path& root) {
    Packages::InitializeParameters p;
    p.mode = Packages::EPlayMode::Development;
    p.developmentRoot = root.string();
    auto op = Packages::PackageSystem::Initialize(p);
    for (int i = 0; i < 600 && !op->IsDone(); ++i)
        Engine::Runtime::Step(1.0f / 60.0f);
    return op->Succeeded();
}

inline std::string BoxText() {
    auto* box = Core::HotUpdateMsgBoxPanel::Instance();
    return box && box->_txtContent.Get() ? box->_txtContent->text : std::string();
}
inline void PressSure() {
    Core::HotUpdateMsgBoxPanel::Instance()->_btnSure->onClick.Invoke();
}
inline void PressCancel() {
    Core::HotUpdateMsgBoxPanel::Instance()->_btnCancel->onClick.Invoke();
}

}  // namespace ContentTest
