/*
 * Shows the privacy text, opens its links and takes the player's answer: agreeing sets
 * isCompleted, disagreeing quits the application. Init has to run first, as it fills the label and
 * connects the link clicks.
 */
#include "app/PrivacyView.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/SceneReader.h"
#include "engine/Screen.h"

namespace Startup {

void PrivacyView::Init(const StartupSettings& settings) {
    if (auto* rect = dynamic_cast<Engine::RectTransform*>(transform())) {
        if (settings.resolution.x > 0 && settings.resolution.y > 0) {
            // Scales each axis by screen size over design size: a width of 960 designed for 1920
            // becomes 640 on a 1280 screen. It starts from the current size, so a second Init
            // would scale again.
            rect->sizeDelta.x = rect->sizeDelta.x * static_cast<float>(Engine::Screen::width()) /
                                static_cast<float>(settings.resolution.x);
            rect->sizeDelta.y = rect->sizeDelta.y * static_cast<float>(Engine::Screen::height()) /
                                static_cast<float>(settings.resolution.y);
        }
    }
    if (HyperlinkText* label = hyperlinkText.Get()) label->text = settings.privacyContent;
    // The callback is stored in state shared by all labels and may outlive this view, so it holds
    // a Ref and checks it on each click.
    Engine::Ref<PrivacyView> self(this);
    HyperlinkText::RegisterClickCallback(
        [self](const std::string& href, const std::string& content) {
            if (PrivacyView* view = self.Get()) view->OnHyperlinkClick(href, content);
        },
        "");
    // The empty text above leaves the link colour alone; it is set here from the view's own field.
    HyperlinkText::InnerTextClolr(hyperLinkColor);
}

void PrivacyView::OnAgreeClick() {
    isCompleted = true;
}

void PrivacyView::OnDisagreeClick() {
    Engine::Application::Quit();
}

void PrivacyView::OnHyperlinkClick(const std::string& href, const std::string&) {
    Engine::Debug::Log(href);
    Engine::Application::OpenURL(href);
}

void PrivacyView::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "textTitle", textTitle);
    reader.Link(fields, "hyperlinkText", hyperlinkText);
    reader.Read(fields, "hyperLinkColor", hyperLinkColor);
}

}  // namespace Startup
