/*
 * Detects script edits by comparing snapshots: Scan maps .lua paths to their stamps, and Poll
 * compares the new map with the last one and runs the callback when they differ. A hook on the
 * Update stage paces the polling.
 */
#include "dev/SourceWatcher.h"

#include "engine/Runtime.h"
#include "engine/Time.h"

namespace Client {

namespace fs = std::filesystem;

// Scan reads m_folder, so that member has to stay declared before m_last.
SourceWatcher::SourceWatcher(std::string folder, std::function<void()> onChange)
    : m_folder(std::move(folder)), m_onChange(std::move(onChange)), m_last(Scan()) {
    m_hook = Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [this] {
        const double now = Engine::Time::realtimeSinceStartup();
        if (now < m_nextScan) return;
        // Counted from now, so a long frame is followed by one scan, not a burst.
        m_nextScan = now + POLL_SECONDS;
        Poll();
    });
}

SourceWatcher::~SourceWatcher() {
    Engine::Runtime::RemoveStageHook(m_hook);
}

std::map<std::string, SourceWatcher::Stamp> SourceWatcher::Scan() const {
    std::map<std::string, Stamp> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(m_folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() != ".lua") continue;
        std::error_code statError;
        Stamp stamp{it->file_size(statError), it->last_write_time(statError)};
        if (!statError) files[it->path().string()] = stamp;
    }
    return files;
}

bool SourceWatcher::Poll() {
    auto now = Scan();
    if (now == m_last) return false;
    // Stored before the callback runs, so an edit made during the callback still differs at the
    // next scan.
    m_last = std::move(now);
    if (m_onChange) m_onChange();
    return true;
}

}  // namespace Client
