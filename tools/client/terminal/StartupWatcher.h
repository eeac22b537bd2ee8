#pragma once
// StartupWatcher: the terminal face of the start-up. Once per frame it looks at what the
// start-up shows and turns it into lines and prompts:
//   - the privacy agreement (while shown and not agreed): its title, its text, each link as
//     "link: text address", then a y/n prompt; yes presses agree, no presses disagree (quits);
//   - each permission request, as it is made;
//   - each splash logo, as it appears;
//   - the start-up screen's message line (through its listener), once per change (the download
//     sizes it shows during a
//     download go to the progress instead), and the download progress (ProgressMeter): a live
//     bar on a terminal, rate-limited plain lines elsewhere;
//   - every showing of the message box (patch host, asset manager, start-up failure): its text
//     and button labels as a y/n prompt; yes presses the sure button, no the cancel button.
// It only reads what the views show and presses their buttons; the flow itself is unchanged.
// Main thread; lives for the run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/EventListener.h"
#include "engine/Object.h"
#include "terminal/ProgressMeter.h"

namespace Startup {
class PrivacyView;
class StartupScreen;
}  // namespace Startup

namespace Client {

class Console;
class Prompter;

class StartupWatcher {
public:
    StartupWatcher(Console& console, Prompter& prompter, bool declinePrivacy);
    ~StartupWatcher();
    StartupWatcher(const StartupWatcher&) = delete;
    StartupWatcher& operator=(const StartupWatcher&) = delete;

    void Update();
    bool DeclinedPrivacy() const { return m_declinedPrivacy; }

    // The agreement as plain text: links show their text (listed with their addresses below it).
    static std::string PlainAgreement(const std::string& content);

private:
    void WatchPrivacy();
    void WatchPermissions();
    void WatchLogos();
    void WatchStartupScreen();
    void WatchMessageBox();

    Console& m_console;
    Prompter& m_prompter;
    bool m_declinePrivacy;
    bool m_declinedPrivacy = false;
    bool m_privacyAsked = false;
    std::size_t m_permissionsSeen = 0;
    std::string m_lastLogo;
    std::string m_lastMessage;
    std::vector<std::string> m_pendingMessages;  // told to the start-up screen since the last frame
    float m_screenProgress = 0;
    int m_screenListener = 0;
    bool m_boxPrompted = false;
    std::string m_boxText;
    ProgressMeter m_meter;
    bool m_progressDirty = false;
    float m_lastProgress = -1;
    Core::EventListener m_progressListener;
    std::int64_t m_doneBytes = 0;
    std::int64_t m_totalBytes = 0;
    int m_doneCount = 0;
    int m_totalCount = 0;
};

}  // namespace Client
