// Pointer input over the UI.
//
// Raycast: one pointer event over a 2,000-element UI (40 panels of 50 images on one overlay
// canvas, some overlapping) against a plain loop of rectangle tests over the same screen
// rectangles. The event system takes one picture of the reachable graphics per frame
// (RaycastTargets::Build, measured apart) and raycasts every pointer event of the frame over
// it. Goal: ratio <= 1.5.
// Response: frames from an injected click (pointer down and up) to the first frame whose
// drawing stage shows its effect (a label the button's handler changes), and the same for
// text typed into a focused input field. Goal: <= 2 frames. Frames are counted, not timed.
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RaycastTargets.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"

namespace {

constexpr int kPanels = 40;
constexpr int kImagesPerPanel = 50;

Engine::GameObject* Place(Engine::GameObject* go, float x, float y, float w, float h) {
    auto* rect = go->rectTransform();
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    rect->anchoredPosition = {x, y};
    rect->sizeDelta = {w, h};
    return go;
}

Engine::GameObject* MakeCanvas() {
    Engine::Screen::SetResolution(1920, 1080, true);
    auto* canvas = Engine::GameObject::CreateUI("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    canvas->AddComponent<Engine::GraphicRaycaster>();
    canvas->GetComponent<Engine::Canvas>()->ApplyLayout();
    return canvas;
}

// 40 panels in an 8 x 5 grid, each with 50 images in a 10 x 5 grid of overlapping cells.
std::vector<Engine::Image*> BuildUI() {
    auto* canvas = MakeCanvas();
    std::vector<Engine::Image*> images;
    for (int p = 0; p < kPanels; ++p) {
        auto* panel = Place(Engine::GameObject::CreateUI("Panel" + std::to_string(p), canvas),
                            static_cast<float>(p % 8) * 240, static_cast<float>(p / 8) * 216, 240, 216);
        for (int i = 0; i < kImagesPerPanel; ++i) {
            auto* go = Place(Engine::GameObject::CreateUI("Image" + std::to_string(i), panel),
                             static_cast<float>(i % 10) * 24, static_cast<float>(i / 10) * 43, 30, 50);
            images.push_back(go->AddComponent<Engine::Image>());
        }
    }
    return images;
}

std::vector<Engine::Vector2> Points() {
    std::vector<Engine::Vector2> points;
    for (int i = 0; i < 64; ++i)
        points.push_back({static_cast<float>((i * 397) % 1920), static_cast<float>((i * 211) % 1080)});
    return points;
}

void BM_Raycast(benchmark::State& state) {
    BuildUI();
    Engine::RaycastTargets targets;
    targets.Build();
    const auto points = Points();
    std::vector<Engine::RaycastResult> hits;
    hits.reserve(64);
    std::size_t n = 0, found = 0;
    for (auto _ : state) {
        hits.clear();
        targets.Raycast(points[n++ % points.size()], hits);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    benchmark::DoNotOptimize(found);
    state.counters["elements"] = static_cast<double>(targets.size());
    Engine::Runtime::ResetForTests();
}

// The same rectangles (screen bounds of every image) in a vector, the same test, the same hits.
void BM_PlainRectLoop(benchmark::State& state) {
    const auto images = BuildUI();
    std::vector<Engine::Rect> rects;
    for (auto* image : images)
        rects.push_back(Engine::RectTransformUtility::ScreenRect(image->rectTransform(), nullptr));
    const auto points = Points();
    std::vector<std::size_t> hits;
    hits.reserve(64);
    std::size_t n = 0, found = 0;
    for (auto _ : state) {
        hits.clear();
        const Engine::Vector2 p = points[n++ % points.size()];
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const Engine::Rect& r = rects[i];
            if (p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height) hits.push_back(i);
        }
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    benchmark::DoNotOptimize(found);
    Engine::Runtime::ResetForTests();
}

// The per-frame picture itself: the walk over the hierarchy and the sort, once per frame.
void BM_RaycastPictureBuild(benchmark::State& state) {
    BuildUI();
    Engine::RaycastTargets targets;
    for (auto _ : state) {
        targets.Build();
        benchmark::DoNotOptimize(targets.size());
    }
    Engine::Runtime::ResetForTests();
}

BENCHMARK(BM_Raycast);
BENCHMARK(BM_PlainRectLoop);
BENCHMARK(BM_RaycastPictureBuild)->Unit(benchmark::kMicrosecond);

// Frames from the injection to the first drawing stage that shows `shown()`.
template <class Shown>
int FramesUntilShown(Shown shown) {
    bool seen = false;
    const int hook =
        Engine::Runtime::AddStageHook(Engine::FrameStage::EndOfFrame, [&] { seen = seen || shown(); });
    int frames = 0;
    while (!seen && frames < 10) {
        Engine::Runtime::Step(1.0f / 60.0f);
        ++frames;
    }
    Engine::Runtime::RemoveStageHook(hook);
    return seen ? frames : -1;
}

void MeasureResponse() {
    auto* canvas = MakeCanvas();
    auto* button = Place(Engine::GameObject::CreateUI("Button", canvas), 100, 100, 200, 80);
    button->AddComponent<Engine::Image>();
    auto* label = Engine::GameObject::CreateUI("Label", button)->AddComponent<Engine::Text>();
    label->raycastTarget = false;
    const std::string before = "0", after = "1";  // (string copies: GCC 12 warns falsely on literals here)
    label->text = before;
    button->AddComponent<Engine::Button>()->onClick.AddListener([label, after] { label->text = after; });
    auto* fieldObject = Place(Engine::GameObject::CreateUI("Field", canvas), 400, 100, 400, 80);
    fieldObject->AddComponent<Engine::Image>();
    auto* field = fieldObject->AddComponent<Engine::InputField>();
    auto* typed = Engine::GameObject::CreateUI("Text", fieldObject)->AddComponent<Engine::Text>();
    field->textComponent = typed;
    Engine::Runtime::Step(1.0f / 60.0f);

    Engine::Input::SimulatePointerMove({200, 140});
    Engine::Input::SimulateMouseButtonDown(0);
    Engine::Input::SimulateMouseButtonUp(0);
    const int click = FramesUntilShown([label, after] { return label->text == after; });

    Engine::Input::SimulatePointerMove({600, 140});
    Engine::Input::SimulateMouseButtonDown(0);
    Engine::Input::SimulateMouseButtonUp(0);
    Engine::Runtime::Step(1.0f / 60.0f);  // focuses the field
    Engine::Input::SimulateText("a");
    const int text = FramesUntilShown([typed] { return typed->text == "a"; });
    std::printf("FIGURE input to visible response: click %d frame(s), typed text %d frame(s) (goal <= 2)\n",
                click, text);
    Engine::Runtime::ResetForTests();
}

}  // namespace

int main(int argc, char** argv) {
    const int status = QovBench::RunAndSummarise(
        argc, argv, {}, {{"BM_Raycast", "BM_PlainRectLoop", "raycast_vs_rect_loop", 1.5}});
    MeasureResponse();
    return status;
}
