#pragma once
// Helpers for UI tests: an overlay canvas in screen pixels, rectangles placed by screen
// rectangle, and pointer gestures made of injected input and stepped frames.
#include <string>
#include <vector>

#include "core/Logger.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "support/EngineTest.h"

namespace UITest {

constexpr float kDt = 0.05f;

class UIFixture : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::Screen::SetResolution(1920, 1080, true);
        Core::Logger::Init(DataDir().string());
    }

    // An overlay canvas whose units are screen pixels.
    Engine::GameObject* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        auto* go = Engine::GameObject::CreateUI(name);
        auto* canvas = go->AddComponent<Engine::Canvas>();
        canvas->sortingOrder = sortingOrder;
        auto* scaler = go->AddComponent<Engine::CanvasScaler>();
        scaler->uiScaleMode = Engine::CanvasScaler::ScaleMode::ConstantPixelSize;
        go->AddComponent<Engine::GraphicRaycaster>();
        canvas->ApplyLayout();
        return go;
    }

    // A raycast-target image covering the screen rectangle (x, y, w, h) of an overlay canvas.
    Engine::GameObject* MakeImage(Engine::GameObject* parent, const std::string& name, Engine::Rect screen) {
        auto* go = Engine::GameObject::CreateUI(name, parent);
        auto* rect = go->rectTransform();
        rect->anchorMin = rect->anchorMax = {0, 0};
        rect->pivot = {0, 0};
        // Relative to the parent's lower-left corner in screen pixels.
        const Engine::Rect parentRect = parent->rectTransform()->WorldRect();
        rect->anchoredPosition = {screen.x - parentRect.x, screen.y - parentRect.y};
        rect->sizeDelta = {screen.width, screen.height};
        go->AddComponent<Engine::Image>();
        return go;
    }

    void Step(int frames = 1) { StepFrames(frames, kDt); }
    void MoveTo(Engine::Vector2 p) {
        Engine::Input::SimulatePointerMove(p);
        Step();
    }
    void Press(Engine::Vector2 p) {
        Engine::Input::SimulatePointerMove(p);
        Engine::Input::SimulateMouseButtonDown(0);
        Step();
    }
    void Release(Engine::Vector2 p) {
        Engine::Input::SimulatePointerMove(p);
        Engine::Input::SimulateMouseButtonUp(0);
        Step();
    }
    // Press at a, move in `steps` equal steps to b (one frame each), release at b.
    void Drag(Engine::Vector2 a, Engine::Vector2 b, int steps) {
        Press(a);
        for (int i = 1; i <= steps; ++i)
            MoveTo(a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps)));
        Release(b);
    }
};

}  // namespace UITest
