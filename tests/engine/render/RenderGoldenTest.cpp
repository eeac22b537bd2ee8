// Golden images of small scenes drawn off screen. Each case builds a scene, draws one frame and
// compares it with tests/engine/render/golden/<case>.png; then it hides the case's subject
// and checks that the frame no longer matches, so every golden really depends on what it is
// about. Regenerate: QOV_UPDATE_GOLDENS=1 ctest --test-dir build/release -R RenderGolden
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "GoldenImage.h"
#include "core/Observable.h"
#include "engine/DeviceProfile.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/TextProvider.h"
#include "engine/render/TrailRenderer.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/EngineTest.h"
#include "ui/FPSDisplay.h"
#include "ui/SafeAreaAdapter.h"

namespace {

using namespace Engine;
// Runs the engine for whole frames on a small off-screen surface and judges it by the pixels read
// back. The fixture opens the renderer and plugs in two callbacks, one giving procedural sprites
// by name and one laying out text as boxes, so the scenes need neither image assets nor fonts. The
// scene table holds builders: the parameterised test runs one, steps a frame, compares it with the
// stored image, then hides the returned object and steps again. A second test keeps one scene
// alive and changes it step by step, comparing neighbouring frames. Both depend on stepping before
// reading, because a change reaches the pixels with the next frame.
constexpr int W = 96, H = 64;

// Test sprites, drawn procedurally: "ring" (a 16×16 frame with a 4-pixel border and a blue
// middle), "grad" (a 16×8 red-to-green gradient), "disc" (a white disc on transparent).
std::shared_ptr<Texture2D> MakeTexture(const std::string& name) {
    if (name == "ring") {
        auto t = std::make_shared<Texture2D>(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Columns and rows 4 to 11 form the blue middle, so the border is 4 pixels on each
                // side. The sprite source reports the same 4 as the nine-patch border; change one
                // and the slices would cut through the wrong colour.
                const bool edge = x < 4 || y < 4 || x >= 12 || y >= 12;
                t->SetPixel(x, y, edge ? Color32{255, 200, 0, 255} : Color32{0, 80, 255, 255});
            }
        return t;
    }
    if (name == "grad") {
        // Twice as wide as high, which the aspect case relies on. Red runs from 255 at x 0 down to
        // 15 at x 15 while green climbs to 240, and blue reaches 210 at the last row, so the
        // products stay within a byte and no pixel is pure magenta.
        auto t = std::make_shared<Texture2D>(16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                t->SetPixel(x, y,
                            {static_cast<std::uint8_t>(255 - x * 16), static_cast<std::uint8_t>(x * 16),
                             static_cast<std::uint8_t>(y * 30), 255});
        return t;
    }
    if (name == "disc") {
        auto t = std::make_shared<Texture2D>(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Distance from the middle of the 16×16 grid, which lies between pixels 7 and 8.
                // Pixel (0, 7) is about 7.52 away and stays transparent, while (1, 7) is about
                // 6.52 away and is white, so the outermost rows and columns are empty.
                const float d = std::hypot(x - 7.5f, y - 7.5f);
                t->SetPixel(x, y, d < 7.5f ? Color32{255, 255, 255, 255} : Color32{0, 0, 0, 0});
            }
        return t;
    }
    // An unknown name yields null, which the sprite source turns into a failed frame. The
    // broken-image case depends on this.
    return nullptr;
}

// A text provider of boxes: one 6×8 quad per byte of the label, left to right from the top
// left, in the label's colour; one all-covered 1×1... page of 8×8 with a hollow box glyph.
struct BoxText {
    // Layout returns a reference to this vector and refills it on the next call, so the quads of
    // one label are valid until another label is laid out.
    std::vector<Render::GlyphQuad> quads;
    // One coverage byte per pixel of the 8×8 page, row by row. The page callback hands out a
    // pointer into it, so it must keep its size while the provider is in use.
    std::vector<std::uint8_t> coverage = std::vector<std::uint8_t>(64);
    BoxText() {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                coverage[static_cast<size_t>(y * 8 + x)] =
                    (x == 0 || y == 0 || x == 7 || y == 7 || x == y) ? 255 : 0;
    }
    // The callbacks for layout and page capture this object's address, so it must outlive the
    // provider and must not move. The fixture keeps it as a member for that reason.
    Render::TextProvider Provider() {
        Render::TextProvider p;
        // Ignores the width, so text is not wrapped or clipped here. The height is what places the
        // row at the top of the label.
        p.layout = [this](const Text& text, float, float height) -> const std::vector<Render::GlyphQuad>& {
            quads.clear();
            const Color32 c{
                static_cast<std::uint8_t>(text.color.r * 255), static_cast<std::uint8_t>(text.color.g * 255),
                static_cast<std::uint8_t>(text.color.b * 255), static_cast<std::uint8_t>(text.color.a * 255)};
            // Counts bytes, not characters, and gives a space a box too. "Hi 12" therefore yields
            // five quads.
            for (size_t i = 0; i < text.text.size(); ++i) {
                // An advance of 7 for a box 6 wide leaves a gap of one unit: five boxes start at
                // 0, 7, 14, 21 and 28, and the row ends at 34.
                const float x = static_cast<float>(i) * 7;
                quads.push_back({x, height - 8, x + 6, height, 0, 0, 1, 1, c.r, c.g, c.b, c.a, 0});
            }
            return quads;
        };
        p.pageCount = [] { return size_t{1}; };
        p.page = [this](size_t) { return Render::GlyphPage{8, 8, coverage.data(), 1}; };
        return p;
    }
};

class RenderGoldenTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no scene is
        // built without a surface.
        ASSERT_TRUE(Render::RenderSystem::Open(
            {.surface = Render::SurfaceKind::Offscreen, .width = W, .height = H}, &error))
            << error;
        // Asks the fixture's members at the time of the call instead of copying textures. That is
        // how a test can put a new texture behind a sprite name that stays the same.
        Render::SetSpriteSource([this](const std::string& location) {
            Render::SpriteFrame frame;
            // "atlas/left" and "atlas/right": the two halves of one shared texture.
            if (location == "atlas/left" || location == "atlas/right") {
                frame.texture = m_atlas;
                // The halves are columns 0 to 7 and 8 to 15 of the 16×8 texture. Both frames carry
                // the same texture pointer and differ in the rect alone.
                frame.rect = {location == "atlas/left" ? 0.f : 8.f, 0, 8, 8};
                return frame;
            }
            auto it = m_textures.find(location);
            // Builds a texture on the first request and returns the same object afterwards, so its
            // identity is stable from frame to frame. A null result is stored as well, so a bad
            // name is not built again.
            if (it == m_textures.end()) it = m_textures.emplace(location, MakeTexture(location)).first;
            if (!it->second) {
                frame.failed = true;
                return frame;
            }
            frame.texture = it->second;
            frame.rect = {0, 0, static_cast<float>(it->second->width()),
                          static_cast<float>(it->second->height())};
            if (location == "ring") frame.border = {4, 4, 4, 4};
            return frame;
        });
        Render::SetTextProvider(m_text.Provider());
    }

    // An overlay canvas over the whole frame with a dark grey backdrop.
    GameObject* Canvas(int order = 0) {
        GameObject* go = GameObject::CreateUI("Canvas");
        // Inside the fixture the plain name Canvas means this method, so the component type has to
        // be written with its namespace.
        go->AddComponent<Engine::Canvas>()->sortingOrder = order;
        return go;
    }
    static RectTransform* Place(GameObject* go, float x, float y, float w, float h) {
        RectTransform* rt = go->rectTransform();
        // With both anchors and the pivot at the lower left corner, the position is the offset
        // from the parent's lower left corner and sizeDelta is the plain size. Cases that want
        // stretching raise anchorMax afterwards.
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        rt->anchoredPosition = {x, y};
        rt->sizeDelta = {w, h};
        return rt;
    }
    // Returns the component so that a case can set type, fill or material before the first frame
    // is drawn. An empty sprite name gives a plain coloured rectangle.
    Image* AddImage(GameObject* parent, const char* name, Rect r, Color color,
                    const std::string& sprite = "") {
        GameObject* go = GameObject::CreateUI(name, parent);
        Place(go, r.x, r.y, r.width, r.height);
        Image* image = go->AddComponent<Image>();
        image->color = color;
        image->sprite = sprite;
        return image;
    }
    std::vector<Color32> Frame() {
        // The step must come first, since the buffer shows the frame drawn last. Each call
        // therefore also moves engine time on by one frame.
        StepFrames(1);
        return Screen::FrameBuffer();
    }

    // Textures by sprite name, including null entries for names that failed. The map shares
    // ownership, so they live as long as the fixture.
    std::map<std::string, std::shared_ptr<Texture2D>> m_textures;
    // The texture behind both atlas sprites. It is kept apart from the map so that a test can
    // replace it under unchanged names.
    std::shared_ptr<Texture2D> m_atlas = MakeTexture("grad");
    BoxText m_text;
};

// An orthographic camera 10 units high at the origin, looking at z > 0, clearing to grey.
Camera* MakeCamera() {
    GameObject* go = GameObject::Create("Camera");
    // Puts the scene plane at z 0 ten units in front of the camera, the same distance as the
    // planeDistance used by the camera canvas case built on this helper.
    go->transform()->SetPosition({0, 0, -10});
    auto* camera = go->AddComponent<Camera>();
    camera->backgroundColor = {0.25f, 0.25f, 0.25f, 1};
    return camera;
}

ParticleSystem* MakeParticles(const char* name, Vector3 at, Color color, int order) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    auto* system = go->AddComponent<ParticleSystem>();
    // A fixed seed makes the spread repeatable. Without it the golden comparison could not hold
    // from run to run.
    system->randomSeed = 7;
    system->rateOverTime = 40;
    system->startSpeed = 3;
    // A one-second life is longer than the 31 frames, about 0.52 seconds, that the particle cases
    // run before comparing. At 40 a second, roughly 20 particles have been emitted by then.
    system->startLifetime = 1;
    system->startSize = 0.8f;
    system->startColor = color;
    system->sizeOverLifetimeEnd = 0.2f;
    system->colorOverLifetimeEnd = {1, 1, 1, 0};
    go->AddComponent<ParticleSystemRenderer>()->sortingOrder = order;
    return system;
}

// The name does double duty as the golden image's name and the test's name suffix, so it must be
// unique and made of letters, digits and underscores.
struct GoldenCase {
    const char* name;
    // Builds the scene; returns the subject, whose deactivation must change the frame.
    std::function<GameObject*(RenderGoldenTest&)> build;
};

// Republishes the fixture's protected helpers, because the builders in the table are plain lambdas
// and not members. The builders take the base type, since GoldenCase is declared before this
// class, and cast down; the cast holds because the parameterised test passes itself.
class RenderGoldenCases : public RenderGoldenTest, public ::testing::WithParamInterface<GoldenCase> {
public:
    using RenderGoldenTest::AddImage;
    using RenderGoldenTest::Canvas;
    using RenderGoldenTest::Place;
    using RenderGoldenTest::StepFrames;
};

// Each entry builds a scene from nothing and returns the object to hide. Other objects in a scene
// are checked by the golden image but not by the hiding step, so return the one that shows the
// feature under test.
const GoldenCase CASES[] = {
    {"image_simple",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* canvas = c.Canvas();
         c.AddImage(canvas, "Plain", {4, 4, 40, 24}, {1, 0, 0, 1});
         return c.AddImage(canvas, "Sprite", {50, 8, 32, 16}, Color::white(), "grad")->gameObject();
     }},
    {"image_sliced",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         Image* image = c.AddImage(c.Canvas(), "Sliced", {8, 8, 80, 40}, Color::white(), "ring");
         // Plain stretching to 80×40 would draw the 4-pixel border 20 wide and 10 high, so a lost
         // slicing mode shows clearly.
         image->type = Image::Type::Sliced;
         return image->gameObject();
     }},
    {"image_tiled",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // At one unit a pixel, 90×30 holds 5.625 by 3.75 tiles of 16×8, so the case also covers
         // tiles cut off at the edges.
         Image* image = c.AddImage(c.Canvas(), "Tiled", {2, 2, 90, 30}, Color::white(), "grad");
         image->type = Image::Type::Tiled;
         return image->gameObject();
     }},
    {"image_filled",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* canvas = c.Canvas();
         Image* bar = c.AddImage(canvas, "Bar", {4, 4, 40, 10}, {0, 1, 0, 1});
         bar->type = Image::Type::Filled;
         bar->fillMethod = Image::FillMethod::Horizontal;
         // 0.6 of 40 is a bar 24 units long; the vertical fill below shows 0.25 of 40, which is 10
         // units.
         bar->fillAmount = 0.6f;
         Image* up = c.AddImage(canvas, "Up", {4, 20, 10, 40}, {0, 0.5f, 1, 1});
         up->type = Image::Type::Filled;
         up->fillMethod = Image::FillMethod::Vertical;
         up->fillAmount = 0.25f;
         Image* radial = c.AddImage(canvas, "Radial", {50, 10, 40, 40}, {1, 1, 0, 1});
         radial->type = Image::Type::Filled;
         radial->fillMethod = Image::FillMethod::Radial360;
         radial->fillOrigin = 2;
         // 0.3 of a full turn is a 108° sector, so the cut edge falls inside a quadrant and not on
         // an axis.
         radial->fillAmount = 0.3f;
         return radial->gameObject();
     }},
    {"image_preserve_aspect",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         Image* image = c.AddImage(c.Canvas(), "Aspect", {8, 4, 80, 56}, Color::white(), "grad");
         // The 2:1 gradient fits an 80×56 rect as 80×40, leaving 16 units of height uncovered.
         // Without the flag it would fill the whole rect.
         image->preserveAspect = true;
         return image->gameObject();
     }},
    {"raw_image_uv",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* go = GameObject::CreateUI("Raw", c.Canvas());
         c.Place(go, 8, 8, 80, 48);
         auto* raw = go->AddComponent<RawImage>();
         raw->texture = "grad";
         // Takes the right half of the texture, columns 8 to 15, so the picture begins in
         // mid-gradient. Half alpha also brings blending with the backdrop into the golden.
         raw->uvRect = {0.5f, 0, 0.5f, 1};
         raw->color = {1, 1, 1, 0.5f};
         return go;
     }},
    {"placeholder_for_broken_image",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // The sprite source marks this name as failed. Drawing the placeholder must not log an
         // error, because the test ends by expecting none.
         return c.AddImage(c.Canvas(), "Broken", {16, 8, 64, 48}, Color::white(), "no-such-image")
             ->gameObject();
     }},
    {"nested_masks",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // A rectangular mask (scissor) holding a disc-shaped mask (stencil) holding a big image.
         Image* outer = c.AddImage(c.Canvas(), "Outer", {10, 6, 60, 52}, {0.2f, 0.2f, 0.2f, 1});
         outer->gameObject()->AddComponent<Mask>();
         // Child positions are relative to the parent: the disc's rect spans 30 to 90 by 12 to 64
         // on the canvas, and the outer mask 10 to 70 by 6 to 58. The two overlap in 30 to 70 by
         // 12 to 58, which is where content can show.
         Image* disc = c.AddImage(outer->gameObject(), "Disc", {20, 6, 60, 52}, Color::white(), "disc");
         // The disc still shapes the mask but is not drawn itself, so no white may appear around
         // or under the content.
         disc->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
         // Reaches from (-10, -8) to (190, 112) on the canvas, beyond the frame on every side, so
         // the visible outline comes from the masks alone.
         return c.AddImage(disc->gameObject(), "Content", {-40, -20, 200, 120}, Color::white(), "grad")
             ->gameObject();
     }},
    {"guide_hole",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* canvas = c.Canvas();
         c.AddImage(canvas, "Backdrop", {0, 0, W, H}, {0.2f, 0.6f, 0.9f, 1});
         c.AddImage(canvas, "Target", {30, 20, 20, 20}, {1, 0.5f, 0, 1});
         Image* dim = c.AddImage(canvas, "Guide", {0, 0, W, H}, {0, 0, 0, 0.8f});
         dim->material = std::make_shared<Material>("GuideHole");
         // The target spans 30 to 50 by 20 to 40, so its centre is (40, 30). Less the canvas
         // centre (48, 32) that gives (-8, -2); move the target and this must follow.
         dim->material->SetVector("_Center", {-8, -2, 0, 0});  // canvas coordinates: centre at 0
         dim->material->SetFloat("_Silder", 14);
         return dim->gameObject();
     }},
    {"text_boxes",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* go = GameObject::CreateUI("Label", c.Canvas());
         c.Place(go, 4, 30, 88, 20);
         auto* text = go->AddComponent<Text>();
         // The boxes start at the label's left edge, x 4, and end at 38. They fill the top 8 of
         // its 20 units, y 42 to 50.
         text->text = "Hi 12";
         text->color = {0.3f, 1, 0.3f, 1};
         return go;
     }},
    {"sorting_orders",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // The canvas made first sorts above the one made later.
         GameObject* front = c.Canvas(5);
         // The images overlap in 30 to 60 by 20 to 50, and that area must be red. If creation
         // order decided, it would be blue.
         GameObject* back = c.Canvas(1);
         c.AddImage(back, "Back", {10, 10, 50, 40}, {0, 0, 1, 1});
         return c.AddImage(front, "Front", {30, 20, 50, 40}, {1, 0, 0, 1})->gameObject();
     }},
    {"additive_blending",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* canvas = c.Canvas();
         c.AddImage(canvas, "Base", {10, 10, 50, 40}, {0.6f, 0, 0, 1});
         Image* glow = c.AddImage(canvas, "Glow", {30, 20, 50, 40}, {0, 0.6f, 0.6f, 1});
         // Where the two overlap, 0.6 red plus 0.6 green and blue gives an even grey. Ordinary
         // blending of this opaque image would leave teal there.
         glow->material = std::make_shared<Material>("Additive");
         return glow->gameObject();
     }},
    {"controls",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* canvas = c.Canvas();
         // A disabled button (tinted), a slider at 0.75, and a focused input field showing its
         // placeholder and caret.
         Image* button = c.AddImage(canvas, "Button", {4, 44, 40, 16}, Color::white());
         button->gameObject()->AddComponent<Button>()->interactable = false;
         Image* track = c.AddImage(canvas, "Slider", {4, 28, 60, 8}, {0.3f, 0.3f, 0.3f, 1});
         auto* slider = track->gameObject()->AddComponent<Slider>();
         Image* fill = c.AddImage(track->gameObject(), "Fill", {0, 0, 0, 0}, {0, 1, 0, 1});
         // The fill starts with no size, and this stretches it over the track's height but leaves
         // it without width. It becomes visible only if the slider widens it, so hiding it also
         // proves that the slider worked.
         fill->rectTransform()->anchorMax = {0, 1};
         // The rect is assigned before the value is set, so SetValue already has something to
         // resize. At 0.75 of a 60-unit track the fill is 45 wide.
         slider->fillRect = Ref<RectTransform>(fill->rectTransform());
         slider->SetValue(0.75f);
         Image* box = c.AddImage(canvas, "Input", {4, 4, 80, 16}, {0.9f, 0.9f, 0.9f, 1});
         auto* field = box->gameObject()->AddComponent<InputField>();
         GameObject* hint = GameObject::CreateUI("Placeholder", box->gameObject());
         c.Place(hint, 2, 2, 70, 12);
         auto* hintText = hint->AddComponent<Text>();
         hintText->text = "name";
         hintText->color = {0.5f, 0.5f, 0.5f, 1};
         field->placeholder = Ref<Text>(hintText);
         // Keeps the caret from blinking, so that its presence in the golden does not depend on
         // which frame is captured.
         field->caretBlinkRate = 0;
         field->ActivateInputField();
         return fill->gameObject();
     }},
    {"camera_canvas",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* camGo = GameObject::Create("Camera");
         auto* camera = camGo->AddComponent<Camera>();
         camera->backgroundColor = {0.1f, 0.3f, 0.1f, 1};
         camera->orthographicSize = 5;
         GameObject* canvasGo = GameObject::CreateUI("CameraCanvas");
         auto* canvas = canvasGo->AddComponent<Engine::Canvas>();
         canvas->renderMode = RenderMode::ScreenSpaceCamera;
         canvas->worldCamera = Ref<Camera>(camera);
         canvas->planeDistance = 10;
         // Places the square from 38 to 58 by 22 to 42, centred on (48, 32). An error in mapping
         // the canvas to the camera shows as a shift or a change of size.
         return c.AddImage(canvasGo, "Centre", {W / 2.f - 10, H / 2.f - 10, 20, 20}, {1, 1, 1, 1}, "ring")
             ->gameObject();
     }},
    {"skeleton_pose",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // One bone nested in another and two kinds of attachment cover the main paths. The arm
         // bone turns 45° and its attachment -30°, so the arm is drawn at 15°. The cape is a
         // single textured triangle from x -30 to -14, to the left of the 20-wide body around the
         // root.
         const Json doc = Json::parse(R"({"format": "qov-skeleton", "version": 1, "name": "pose",
             "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "y": 0, "rotation": 45}],
             "slots": [{"name": "body", "bone": "root", "attachment": "body"},
                       {"name": "arm", "bone": "arm", "attachment": "arm", "color": "#FF8080FF"},
                       {"name": "cape", "bone": "root", "attachment": "cape"}],
             "skins": [{"name": "default", "attachments": {
                 "body": {"body": {"path": "ring", "width": 20, "height": 24}},
                 "arm": {"arm": {"path": "grad", "x": 6, "rotation": -30}},
                 "cape": {"cape": {"type": "mesh", "path": "grad", "vertices": [-30, -20, -14, -20, -22, 10],
                                   "uvs": [0, 0, 1, 0, 0.5, 1], "triangles": [0, 1, 2]}}}}]})");
         GameObject* go = GameObject::CreateUI("Hero", c.Canvas());
         // The object has no size of its own. It only sets where the skeleton's root lands on the
         // canvas.
         c.Place(go, 40, 30, 0, 0);
         auto* graphic = go->AddComponent<SkeletonGraphic>();
         // The asset goes in before Initialize, which needs the skeleton data to set up the pose.
         graphic->skeletonDataAsset = SkeletonData::FromJson("pose", doc);
         graphic->Initialize(true);
         return go;
     }},
    {"particles_seeded",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         MakeCamera();
         ParticleSystem* system = MakeParticles("Sparks", {0, -4, 0}, {1, 0.8f, 0.2f, 1}, 0);
         // The helper leaves the renderer's material at its default; this case replaces it before
         // any frame is stepped.
         system->gameObject()->GetComponent<ParticleSystemRenderer>()->sharedMaterial =
             std::make_shared<Material>("SparkAdditive");
         c.StepFrames(30);  // half a second of emission at 60 frames per second
         return system->gameObject();
     }},
    {"renderer_sorting",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // A camera canvas at order 10 between two particle renderers at 5 (behind) and 12 (in front).
         Camera* camera = MakeCamera();
         GameObject* canvasGo = GameObject::CreateUI("CameraCanvas");
         auto* canvas = canvasGo->AddComponent<Engine::Canvas>();
         canvas->renderMode = RenderMode::ScreenSpaceCamera;
         canvas->worldCamera = Ref<Camera>(camera);
         canvas->planeDistance = 10;
         canvas->sortingOrder = 10;
         c.AddImage(canvasGo, "Panel", {28, 12, 40, 40}, {0.1f, 0.4f, 0.9f, 1});
         // Uses the circle shape while the front system keeps the default, so the golden covers
         // two emitter shapes.
         MakeParticles("Behind", {-1, -3, 0}, {1, 0, 0, 1}, 5)->shape = ParticleSystem::ShapeType::Circle;
         ParticleSystem* front = MakeParticles("Front", {1, -3, 0}, {0, 1, 0, 1}, 12);
         c.StepFrames(30);
         return front->gameObject();
     }},
    {"trail",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         GameObject* canvas = c.Canvas();
         GameObject* go = GameObject::CreateUI("Comet", canvas);
         auto* trail = go->AddComponent<TrailRenderer>();
         trail->time = 1;
         trail->startWidth = 8;
         trail->endWidth = 1;
         trail->startColor = {1, 1, 0, 1};
         trail->endColor = {1, 0, 0, 0.2f};
         for (int i = 0; i <= 16; ++i) {  // along a curve, one point a frame
             // The move comes before the step, so that the trail sees a new position in every
             // frame. x runs from 8 to 88 and y rises from 10 to 50 at i 8, then falls back. The
             // 17 frames take under 0.3 seconds, well within the trail's one second, so the first
             // point is still there.
             c.Place(go, 8 + i * 5.f, 10 + 40 * std::sin(i / 16.f * 3.14159f), 0, 0);
             c.StepFrames(1);
         }
         return go;
     }},
    {"safe_area_notch",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // A phone with a notch on the left: the panel keeps the standard margins on both sides.
         DeviceProfile profile = Device::Profile();
         // The screen size is set along with the area so that the notch is measured on the test
         // frame: the usable part starts at x 8 and is 88 wide.
         profile.screenWidth = W;
         profile.screenHeight = H;
         profile.safeArea = Rect{8, 0, W - 8, H};
         Device::SetProfile(profile);
         GameObject::Create("Observable")->AddComponent<Common::Observable>();
         GameObject* canvas = c.Canvas();
         Image* panel = c.AddImage(canvas, "SafePanel", {0, 0, 0, 0}, {0.9f, 0.3f, 0.6f, 1});
         // With both offsets zero, these anchors fill the whole canvas. Any margin in the picture
         // therefore comes from the adapter.
         panel->rectTransform()->anchorMax = {1, 1};
         panel->gameObject()->AddComponent<Core::SafeAreaAdapter>();
         c.StepFrames(12);  // the adapter settles within its first 10 frames
         return panel->gameObject();
     }},
    {"animator_curves",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // Half way through a one-second state: the ring slid from x 4 half way to 100, turned 45° and
         // shrank to 0.75; the band over the red backdrop faded to half; the marker is on.
         GameObject* canvas = c.Canvas();
         c.AddImage(canvas, "Backdrop", {0, 40, 96, 24}, {1, 0, 0, 1});
         Image* ring = c.AddImage(canvas, "Ring", {4, 8, 24, 24}, Color::white(), "ring");
         // The position stays (4, 8) but now names the ring's centre instead of its corner, so
         // turning and shrinking happen around the middle.
         ring->rectTransform()->pivot = {0.5f, 0.5f};
         c.AddImage(canvas, "Band", {8, 44, 80, 16}, {0, 1, 0, 1});
         // Starts inactive, so the marker shows only if the animator finds and activates an
         // inactive object.
         c.AddImage(canvas, "Marker", {84, 4, 8, 8}, {1, 1, 0, 1})->gameObject()->SetActive(false);
         // Builds a curve with two keys, at 0 and 1 second. Half way, 4 to 100 gives 52, 0 to 90
         // gives 45 and 1 to 0.5 gives 0.75.
         auto curve = [](const char* path, AnimatedProperty property, float from, float to) {
             AnimationCurve curve;
             curve.path = path;
             curve.property = property;
             curve.keys = {{0, from}, {1, to}};
             return curve;
         };
         AnimatorState state;
         state.name = "Slide";
         state.curves = {curve("Ring", AnimatedProperty::AnchoredPositionX, 4, 100),
                         curve("Ring", AnimatedProperty::LocalEulerAnglesZ, 0, 90),
                         curve("Ring", AnimatedProperty::LocalScale, 1, 0.5f),
                         curve("Band", AnimatedProperty::ColorA, 1, 0),
                         curve("Marker", AnimatedProperty::Active, 0, 1)};
         // Replaces the settings of the last curve, the marker's: a step from 0 to 1 at a quarter
         // second, so half way it is fully on. A curve added after the marker's would receive
         // these settings instead.
         state.curves.back().interpolation = AnimationCurve::Interpolation::Constant;
         state.curves.back().keys = {{0, 0}, {0.25f, 1}};
         // Sits on the canvas because the curve paths name its direct children.
         auto* animator = canvas->AddComponent<Animator>();
         animator->states = {state};
         animator->Play("Slide");
         c.StepFrames(29);  // and the golden's own frame: 30 frames of 1/60 s
         return ring->gameObject();
     }},
    {"fps_display",
     [](RenderGoldenTest& t) {
         auto& c = static_cast<RenderGoldenCases&>(t);
         // The frame-time label of the immediate-mode GUI, top left, through the text provider.
         GameObject* go = GameObject::Create("FPS");
         go->AddComponent<Core::FPSDisplay>();
         // The text provider draws the same box for any byte, so the golden fixes the label's
         // length, place and colour but not its digits.
         c.StepFrames(10);
         return go;
     }},
};

TEST_P(RenderGoldenCases, MatchesGoldenAndDependsOnItsSubject) {
    const GoldenCase& golden = GetParam();
    // Some builders step frames themselves to let particles, trails or adapters develop, so engine
    // time at this point differs between cases.
    GameObject* subject = golden.build(*this);
    ASSERT_NE(subject, nullptr);
    const auto frame = Frame();
    const auto result = QovTest::CompareWithGolden(golden.name, frame, W, H);
    // Expectations rather than assertions, so a mismatch with the golden still lets the hiding
    // check run and report too.
    EXPECT_TRUE(result.matches) << golden.name << ": " << result.message;
    subject->SetActive(false);
    const auto without = Frame();
    EXPECT_FALSE(QovTest::CompareFrames(frame, without, W, H).matches)
        << golden.name << ": the frame does not change when its subject is hidden";
    // Covers the build and both frames, so a scene that looks right but logs an error still fails.
    EXPECT_EQ(Log().CountType(LogType::Error), 0) << golden.name;
}

// Whatever changes what a canvas shows is drawn in the very next frame, and a frame without a
// change draws the same pixels again: each step changes one field of an element drawn in the
// frame before and expects the next frame to differ from that one.
TEST_F(RenderGoldenTest, OneChangedFieldIsDrawnInTheNextFrame) {
    GameObject* canvas = Canvas();
    Image* image = AddImage(canvas, "Image", {8, 8, 30, 20}, {0.9f, 0.9f, 0.9f, 1});
    Image* other = AddImage(canvas, "Other", {50, 30, 20, 20}, {0.2f, 0.4f, 1, 1}, "ring");
    GameObject* labelObject = GameObject::CreateUI("Label", canvas);
    Place(labelObject, 8, 40, 80, 20);
    auto* label = labelObject->AddComponent<Text>();
    label->text = "Hi";
    label->color = {1, 1, 0, 1};
    Image* atlased = AddImage(canvas, "Atlased", {70, 4, 20, 20}, Color::white(), "atlas/left");
    // The cover spans 45 to 75 by 25 to 55 and encloses the ring image. At order -1 it lies
    // beneath the ring, and raising the order later hides it.
    GameObject* below = Canvas(-1);  // a black square under the ring, until its order changes
    AddImage(below, "Cover", {45, 25, 30, 30}, {0, 0, 0, 1});
    // The steps add up and their order matters. For instance, the first image is disabled half way
    // and stays so, which means that later steps must use another element to be visible.
    struct Step {
        const char* change;
        std::function<void()> apply;
        bool atlasedMagenta = false;  // the atlased image must show the replaced atlas's magenta
    } steps[] = {
        {"image colour",
         [&] {
             image->color = {1, 0, 0, 1};
         }},
        {"image sprite", [&] { image->sprite = "grad"; }},
        {"image type", [&] { other->type = Image::Type::Sliced; }},
        {"image material",
         [&] {
             // A half-grey tint darkens the ring while its sprite, colour and rect stay as they
             // were, so the material alone makes the difference.
             other->material = std::make_shared<Material>("Tint");
             other->material->color = {0.5f, 0.5f, 0.5f, 1};
         }},
        {"anchored position",
         [&] {
             image->rectTransform()->anchoredPosition = {20, 12};
         }},
        {"size",
         [&] {
             other->rectTransform()->sizeDelta = {30, 24};
         }},
        {"text", [&] { label->text = "Hi 12"; }},
        {"text colour",
         [&] {
             label->color = {0, 1, 1, 1};
         }},
        {"colour alpha", [&] { other->color.a = 0.3f; }},
        {"component disabled", [&] { image->SetEnabled(false); }},
        {"object deactivated", [&] { labelObject->SetActive(false); }},
        {"object activated", [&] { labelObject->SetActive(true); }},
        {"sorting order", [&] { below->GetComponent<Engine::Canvas>()->sortingOrder = 5; }},
        {"parent", [&] { other->transform()->SetParent(below->transform(), false); }},
        {"sprite of the same atlas", [&] { atlased->sprite = "atlas/right"; }},
        // The atlas's texture replaced under the same sprite names (content reloaded).
        {"atlas texture",
         [&] {
             // The image keeps its sprite name and rect; the texture pointer from the sprite
             // source is all that changes. A renderer that looked no further than the name would
             // go on drawing the old gradient.
             m_atlas = std::make_shared<Texture2D>(16, 8);
             for (int y = 0; y < 8; ++y)
                 for (int x = 0; x < 16; ++x)
                     m_atlas->SetPixel(x, y, {255, 0, 255, 255});
         },
         true},
        {"sprites swapped between two images",
         [&] {
             // Both names and both textures are already in use, so this step catches elements that
             // keep what they resolved before.
             atlased->sprite = "ring";
             other->sprite = "atlas/left";
         }},
    };
    std::vector<Color32> before = Frame();
    // Two frames without a change must be equal. Otherwise the differences expected below could
    // come from something other than the step.
    EXPECT_TRUE(QovTest::CompareFrames(before, Frame(), W, H).matches) << "an unchanged frame changed";
    for (const Step& step : steps) {
        step.apply();
        const std::vector<Color32> after = Frame();
        EXPECT_FALSE(QovTest::CompareFrames(before, after, W, H).matches)
            << step.change << ": not drawn in the next frame";
        if (step.atlasedMagenta) {
            // The image covers 70 to 90 by 4 to 24, so its centre is column 80 of row 14, counted
            // from the bottom, at index 1424. The gradient's blue stops at 210, so full magenta
            // cannot come from the old atlas.
            const Color32 seen = after[static_cast<size_t>(14 * W + 80)];  // the atlased image's centre
            EXPECT_TRUE(seen.r == 255 && seen.g == 0 && seen.b == 255)
                << step.change << ": the image shows " << int(seen.r) << "," << int(seen.g) << ","
                << int(seen.b);
        }
        // Compares the next step with this frame and not with the first one, so a step that has no
        // effect cannot pass on an earlier difference.
        before = after;
    }
}

// Must follow the table in the same source file, so that the table is initialised before its
// entries are copied. The lambda names tests after their case, which lets one scene be selected by
// name.
INSTANTIATE_TEST_SUITE_P(Scenes, RenderGoldenCases, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
