/*
 * Shows each logo on the one image and times its fades from a coroutine. Play starts
 * CrossFadeColor as a second routine without waiting on it; the fade changes the image's colour
 * frame by frame while Play sleeps for a matching time. The colour carries over between logos: the
 * fade to black that ends one is where the next fade to white begins. A missing image or
 * unreadable texture does not stop the sequence.
 */
#include "app/SplashView.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/FixedWaits.h"
#include "core/StageClock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Resources.h"
#include "engine/SceneReader.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"

namespace Startup {

namespace {
constexpr const char* LOGO_WAIT = "logo wait";  // its name on the stage clock
}  // namespace

// Decodes the whole image just to learn its pixel dimensions. On false, size keeps what the caller
// put in it.
bool NativeTextureSize(const std::string& texture, Engine::Vector2& size) {
    const auto path = Engine::Resources::FindFile(texture);
    if (!path) return false;
    std::ifstream in(*path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto decoded = Engine::Texture2D::Decode(bytes);
    if (!decoded) return false;
    size = {static_cast<float>(decoded->width()), static_cast<float>(decoded->height())};
    return true;
}

Engine::Routine CrossFadeColor(Engine::Ref<Engine::Graphic> graphic, Engine::Color target, float seconds) {
    Engine::Graphic* g = graphic.Get();
    if (!g) co_return;
    const Engine::Color from = g->color;
    const double start = Engine::Time::realtimeSinceStartup();
    for (;;) {
        // The graphic can be destroyed between frames, so the reference is resolved again after
        // each yield; a pointer kept from the last frame could dangle.
        g = graphic.Get();
        if (!g) co_return;
        const double elapsed = Engine::Time::realtimeSinceStartup() - start;
        // A zero or negative duration jumps to the target on the first pass and avoids a division
        // by zero. Otherwise the cap at 1 stops a late frame from overshooting: 0.5 s into a 2 s
        // fade, t is 0.25, a quarter of the way from the starting colour.
        const float t = seconds <= 0 ? 1.0f : static_cast<float>(std::min(1.0, elapsed / seconds));
        // Colour channels only: the alpha stays as it is.
        g->color.r = from.r + (target.r - from.r) * t;
        g->color.g = from.g + (target.g - from.g) * t;
        g->color.b = from.b + (target.b - from.b) * t;
        if (t >= 1) co_return;
        co_yield Engine::WaitForNextFrame{};
    }
}

Engine::Routine SplashView::Play(const StartupSettings& settings) {
    const std::vector<LogoTextureInfo> logos = settings.logos;  // the routine outlives the call
    for (std::size_t i = 0; i < logos.size(); ++i) {
        const LogoTextureInfo& logo = logos[i];
        if (Engine::RawImage* image = _rawImgLogo.Get()) {
            image->SetEnabled(true);
            image->texture = logo.texture;
            Engine::Vector2 size;
            if (NativeTextureSize(logo.texture, size)) {
                if (auto* rect = dynamic_cast<Engine::RectTransform*>(image->transform()))
                    rect->sizeDelta = size;
            } else {
                Engine::Debug::LogWarning("SplashView: cannot read logo texture " + logo.texture);
            }
        }
        int wait = Core::StageClock::BeginWait(LOGO_WAIT);
        co_yield Engine::WaitForSeconds{Core::FixedWaits::Seconds(0.5f)};
        Core::StageClock::EndWait(wait);
        StartCoroutine(CrossFadeColor(Engine::Ref<Engine::Graphic>(_rawImgLogo.Get()), Engine::Color::white(),
                                      logo.transition));
        wait = Core::StageClock::BeginWait(LOGO_WAIT);
        // Covers the fade running alongside plus the hold: transition 0.5 and delay 2 ask for 2.5
        // here, about 2 of them after the fade.
        co_yield Engine::WaitForSeconds{Core::FixedWaits::Seconds(logo.transition + logo.delay)};
        Core::StageClock::EndWait(wait);
        // With two logos only i = 0 fades out; the last one is still lit when the routine ends.
        if (i + 1 < logos.size()) {
            StartCoroutine(CrossFadeColor(Engine::Ref<Engine::Graphic>(_rawImgLogo.Get()),
                                          Engine::Color::black(), logo.transition));
            wait = Core::StageClock::BeginWait(LOGO_WAIT);
            co_yield Engine::WaitForSeconds{Core::FixedWaits::Seconds(logo.transition)};
            Core::StageClock::EndWait(wait);
        }
    }
}

void SplashView::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "_rawImgLogo", _rawImgLogo);
}

}  // namespace Startup
