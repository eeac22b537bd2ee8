/*
 * Builds the download card anew at each draw from the patch updater's current downloader. Progress
 * is formatted in place; the speed needs a sample from the previous draw, so the byte count, the
 * clock and the downloader's identity are kept in members between draws. Without a downloader the
 * card ends early and the identity is cleared.
 */
#include "devtoolpages/DownloadsPage.h"

#include <cstdio>

#include "content/PatchUpdater.h"
#include "engine/Time.h"

namespace QOV::DevTool::Framework {
namespace {
std::string Megabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}
}  // namespace

void DownloadsPage::Draw() {
    CardBegin("Downloads");
    const auto downloader = Core::PatchUpdater::Downloader();
    if (!downloader) {
        m_downloader = nullptr;
        Text("no download in progress").xid("download-none");
        CardEnd();
        return;
    }
    const double now = Engine::Time::realtimeSinceStartup();
    const std::int64_t bytes = downloader->CurrentDownloadBytes();
    // The pointer is only compared, never followed. Another downloader starts with speed 0, since
    // its byte count has nothing to do with the last sample.
    if (m_downloader != downloader.get()) {
        m_downloader = downloader.get();
        m_speed = 0;
    } else if (now > m_lastTime) {
        // 3 MB more than at the last draw 1.5 s ago gives 2 MB/s. A draw at an unchanged clock
        // reading keeps the old speed, which avoids a division by zero.
        m_speed = static_cast<double>(bytes - m_lastBytes) / (now - m_lastTime);
    }
    m_lastBytes = bytes;
    m_lastTime = now;
    char line[200];
    std::snprintf(line, sizeof line, "files %d / %d, %s / %s, %.2f MB/s, %d transferring",
                  downloader->CurrentDownloadCount(), downloader->TotalDownloadCount(),
                  Megabytes(bytes).c_str(), Megabytes(downloader->TotalDownloadBytes()).c_str(),
                  m_speed / (1024.0 * 1024.0), downloader->ActiveTransfers());
    Text(line).xid("download-progress");
    if (downloader->IsDone())
        Text(downloader->Succeeded() ? "finished" : "failed: " + downloader->Error()).xid("download-result");
    const auto& plan = downloader->Plan();
    ListBegin(true);
    for (std::size_t i = 0; i < plan.size() && i < FILES_SHOWN; ++i) {
        if (i) ListItemNext();
        Text(plan[i].name + " (" + Megabytes(static_cast<std::int64_t>(plan[i].size)) + ") " +
                 (downloader->IsFileDone(i) ? "done" : "pending"),
             "small")
            .xid("download-file-" + std::to_string(i));
    }
    ListEnd();
    if (plan.size() > FILES_SHOWN)
        Text("and " + std::to_string(plan.size() - FILES_SHOWN) + " more files", "small");
    CardEnd();
}

}  // namespace QOV::DevTool::Framework
