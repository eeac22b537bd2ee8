#pragma once
// PrivacyView: the privacy agreement of the startup scene. Init(settings) sizes the view to the
// screen, shows the agreement (with its links) and makes link clicks open their address. The
// agree button sets isCompleted; the disagree button quits. The view is a waitable step: the
// startup flow waits until IsDone(). Main thread.
#include "app/HyperlinkText.h"
#include "app/StartupSettings.h"
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/Text.h"

namespace Startup {

class PrivacyView : public Engine::Behaviour {
public:
    Engine::Ref<Engine::Text> textTitle;
    Engine::Ref<HyperlinkText> hyperlinkText;
    bool isCompleted = false;
    Engine::Color hyperLinkColor = Engine::Color::blue();

    void Init(const StartupSettings& settings);
    void OnAgreeClick();
    void OnDisagreeClick();
    void OnHyperlinkClick(const std::string& href, const std::string& content);

    // The waitable step: unfinished while isCompleted is false; Reset does nothing.
    bool IsDone() const { return isCompleted; }
    const void* Current() const { return nullptr; }
    void Reset() {}

    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
};

}  // namespace Startup
