/*
 * Polls the start-up views once per frame and reports what changed as console lines or Prompter
 * questions. Two listeners, registered for the object's lifetime, just store messages and download
 * numbers; WatchStartupScreen prints them in the next Update. The other Watch methods look at the
 * live objects and remember what they have already reported. Answers come back through callbacks
 * that press the matching button or handler on the view.
 */
#include "terminal/StartupWatcher.h"

#include <regex>

#include "app/PrivacyView.h"
#include "app/SplashView.h"
#include "app/StartupScreen.h"
#include "content/PatchEventMessageDefine.h"
#include "core/EventManager.h"
#include "engine/GameObject.h"
#include "engine/Permission.h"
#include "engine/Time.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "terminal/Console.h"
#include "terminal/Prompter.h"

namespace Client {
namespace {

std::string TextOf(const Engine::Ref<Engine::Text>& label) {
    const Engine::Text* text = label.Get();
    return text ? text->text : std::string();
}

// The message line shows "1.5MB/6.0MB" while files download: that is progress, not a message.
bool IsDownloadSizeLine(const std::string& message) {
    // The whole text has to match: "1.5MB/6.0MB" is a size line, but the same sizes inside a
    // longer sentence are a message.
    static const std::regex sizes("[0-9]+\\.[0-9]MB/[0-9]+\\.[0-9]MB");
    return std::regex_match(message, sizes);
}

}  // namespace

StartupWatcher::StartupWatcher(Console& console, Prompter& prompter, bool declinePrivacy)
    : m_console(console), m_prompter(prompter), m_declinePrivacy(declinePrivacy) {
    using Progress = Core::PatchEventMessageDefine::DownloadProgressUpdate;
    // Later events in the same frame overwrite these fields, so one line shows the newest numbers
    // however many events arrived.
    m_progressListener = Core::EventListener::For<Progress>([this](const Progress& message) {
        m_doneBytes = message.CurrentDownloadSizeBytes;
        m_totalBytes = message.TotalDownloadSizeBytes;
        m_doneCount = message.CurrentDownloadCount;
        m_totalCount = message.TotalDownloadCount;
        m_progressDirty = true;
    });
    Core::EventManager::AddListener<Progress>(m_progressListener);
    m_screenListener = Startup::StartupScreen::AddListener(
        [this](const Startup::StartupScreen&, const Startup::StartupScreenChange& change) {
            using Kind = Startup::StartupScreenChange::Kind;
            if (change.kind == Kind::Message) {
                m_pendingMessages.push_back(change.text);
            } else if (change.kind == Kind::Progress) {
                m_screenProgress = change.progress;  // shown with the next download progress
            }
        });
}

StartupWatcher::~StartupWatcher() {
    // Both listeners capture this, so they have to be removed before the members they write to are
    // destroyed.
    Startup::StartupScreen::RemoveListener(m_screenListener);
    Core::EventManager::RemoveListener<Core::PatchEventMessageDefine::DownloadProgressUpdate>(
        m_progressListener);
}

void StartupWatcher::Update() {
    // Privacy comes before the message box: when both are up, its question is opened first and
    // WatchMessageBox waits while that is pending.
    WatchPrivacy();
    WatchPermissions();
    WatchLogos();
    WatchStartupScreen();
    WatchMessageBox();
}

std::string StartupWatcher::PlainAgreement(const std::string& content) {
    // The lazy group stops at the first closing tag, so two links on one line each keep their own
    // text instead of merging into one match.
    static const std::regex link("<a href=([^>\\n\\s]+)>(.*?)(</a>)");
    return Console::StripMarkup(std::regex_replace(content, link, "$2"));
}

void StartupWatcher::WatchPrivacy() {
    if (m_privacyAsked) return;
    Startup::PrivacyView* view = Engine::Object::FindObjectOfType<Startup::PrivacyView>();
    // Returning before m_privacyAsked is set means the next frame looks again, until the view is
    // active and its text is filled in.
    if (!view || !view->gameObject()->activeInHierarchy() || view->isCompleted) return;
    const Startup::HyperlinkText* label = view->hyperlinkText.Get();
    if (!label || label->text.empty()) return;  // not prepared yet
    m_privacyAsked = true;
    std::string question = "== " + TextOf(view->textTitle) + " ==\n" + PlainAgreement(label->text);
    for (const auto& found : label->Links())
        question += "\n  link: " + found.content + " " + found.href;
    question += "\nDo you agree?";
    // The answer may come many frames later, so the callback goes through a Ref and does nothing
    // if the view is gone by then.
    Engine::Ref<Startup::PrivacyView> ref(view);
    std::optional<Prompter::Forced> forced;
    // A forced answer is handled inside Ask, ahead of --yes, so declining wins when both options
    // are given.
    if (m_declinePrivacy) forced = Prompter::Forced{false, "--decline-privacy"};
    m_prompter.Ask(
        question, "agree", "decline",
        [this, ref](bool agreed) {
            Startup::PrivacyView* privacy = ref.Get();
            if (!privacy) return;
            if (agreed) {
                privacy->OnAgreeClick();
                return;
            }
            m_declinedPrivacy = true;
            m_console.Line("privacy agreement declined: quitting");
            privacy->OnDisagreeClick();
        },
        forced);
}

void StartupWatcher::WatchPermissions() {
    const auto& requests = Engine::Permission::Requests();
    // The index carries over between frames, so each request prints once; this relies on the list
    // growing at its end.
    for (; m_permissionsSeen < requests.size(); ++m_permissionsSeen)
        m_console.Line("permission requested: " + requests[m_permissionsSeen].permission);
}

void StartupWatcher::WatchLogos() {
    const Startup::SplashView* splash = Engine::Object::FindObjectOfType<Startup::SplashView>();
    if (!splash || !splash->gameObject()->activeInHierarchy()) return;
    const Engine::RawImage* image = splash->_rawImgLogo.Get();
    if (!image || !image->gameObject()->activeInHierarchy() || !image->enabled() || image->texture.empty())
        return;
    // Just the latest logo is remembered: A, B, A prints three lines, while A held over many
    // frames prints one.
    if (image->texture == m_lastLogo) return;
    m_lastLogo = image->texture;
    m_console.Line("logo: " + m_lastLogo);
}

void StartupWatcher::WatchStartupScreen() {
    for (const std::string& message : m_pendingMessages) {
        // A size line leaves m_lastMessage alone, so a message repeated after it is not printed
        // twice. An empty message does replace it, so the same text shown after a blank prints
        // again.
        if (message == m_lastMessage || IsDownloadSizeLine(message)) continue;
        m_lastMessage = message;
        if (!message.empty()) m_console.Line(message);
    }
    m_pendingMessages.clear();
    if (!m_progressDirty) return;
    m_progressDirty = false;
    const double now = Engine::Time::realtimeSinceStartup();
    // The file count is used when known, for example 3 of 12 gives 0.25; otherwise the start-up
    // screen's own progress stands in, which also avoids dividing by zero.
    const float fraction = m_totalCount > 0
                               ? static_cast<float>(m_doneCount) / static_cast<float>(m_totalCount)
                               : m_screenProgress;
    m_meter.Sample(now, fraction, m_doneBytes, m_totalBytes);
    if (m_console.IsTerminal()) {
        m_console.Live(m_meter.Text(true));
        // This tests the fraction computed here, not the byte fraction that the meter displays.
        if (fraction >= 1.0f) m_console.EndLive();
    } else if (m_meter.PlainLineDue(now)) {
        m_console.Line("progress " + m_meter.Text(false));
    }
}

void StartupWatcher::WatchMessageBox() {
    if (!Core::HotUpdateMsgBoxPanel::IsShowing()) {
        // The box closed while marked as prompted, so its open question is withdrawn; Drop does
        // nothing if none is open.
        if (m_boxPrompted) m_prompter.Drop();
        m_boxPrompted = false;
        return;
    }
    Core::HotUpdateMsgBoxPanel* box = Core::HotUpdateMsgBoxPanel::Instance();
    const std::string text = TextOf(box->_txtContent);
    if (m_boxPrompted) {
        // The text identifies the showing: unchanged text is the question already asked.
        if (text == m_boxText) return;
        m_prompter.Drop();  // a second showing replaced the texts: ask about the new one
    }
    if (m_prompter.Pending()) return;  // one question at a time
    // Set before Ask, because Ask can run the callback at once and the callback clears it; setting
    // it afterwards would leave an answered box marked as open.
    m_boxPrompted = true;
    m_boxText = text;
    Engine::Ref<Core::HotUpdateMsgBoxPanel> ref(box);
    m_prompter.Ask("[box] " + text, TextOf(box->_txtSureBtnName), TextOf(box->_txtCancelBtnName),
                   [this, ref](bool yes) {
                       // Cleared before the button is pressed, so a box that the press brings up
                       // again is asked about even with identical text.
                       m_boxPrompted = false;
                       Core::HotUpdateMsgBoxPanel* answered = ref.Get();
                       if (!answered) return;
                       Engine::Button* button = yes ? answered->_btnSure.Get() : answered->_btnCancel.Get();
                       if (button) button->onClick.Invoke();
                   });
}

}  // namespace Client
