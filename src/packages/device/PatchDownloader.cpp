/*
 * Runs a list of planned file transfers and turns their outcomes into progress, error and
 * completion reports. BeginDownload submits the whole plan to the worker, whose results are posted
 * back to OnFileDone, which counts them and ends in Succeed or Fail. The shared group carries the
 * limits, the cancel flag and the in-flight byte counter between the worker and this object. The
 * other counters have no lock, so the public calls and the posted results must run on one thread.
 */
#include "packages/device/PatchDownloader.h"

#include <algorithm>

namespace Packages {

PatchDownloader::PatchDownloader(Setup setup)
    : m_setup(std::move(setup)),
      m_group(std::make_shared<DownloadGroup>()),
      m_self(std::make_shared<PatchDownloader*>(this)) {
    for (const PlanItem& item : m_setup.plan) {
        m_totalBytes += static_cast<int64_t>(item.size);
    }
    m_fileDone.assign(m_setup.plan.size(), false);
    m_group->maxConcurrent = std::max(1, m_setup.maxConcurrent);
    // One first try plus the retries: a retryCount of 3 gives 4 attempts, and a negative one still
    // gives 1.
    m_group->attemptsPerFile = 1 + std::max(0, m_setup.retryCount);
    m_group->limits = m_setup.limits;
    if (!m_setup.failure.empty()) {
        m_failed = true;
        m_failure = m_setup.failure;
        Complete(false, m_failure);
    }
}

// Clears the shared pointer before cancelling, so a result already posted finds null and touches
// no member.
PatchDownloader::~PatchDownloader() {
    *m_self = nullptr;
    CancelDownload();
}

void PatchDownloader::BeginDownload() {
    if (m_begun) {
        return;
    }
    m_begun = true;
    if (!m_setup.failure.empty()) {
        // Failed when the plan was made: no file is involved, the text names the cause.
        if (OnDownloadErrorCallback) {
            OnDownloadErrorCallback(m_setup.failure, m_setup.failure);
        }
        return;
    }
    SetProcessing();
    if (m_setup.plan.empty()) {
        Succeed();
        return;
    }
    auto worker = m_setup.worker.lock();
    if (!worker) {
        Fail(m_setup.plan.front().name, "the package system is not initialised in host mode");
        return;
    }
    // Set for the whole plan before submitting, as OnFileDone counts down and takes 0 as the end.
    m_outstanding = static_cast<int>(m_setup.plan.size());
    for (size_t i = 0; i < m_setup.plan.size(); ++i) {
        const PlanItem& item = m_setup.plan[i];
        DownloadRequest request{m_setup.baseUrl + "/" + item.name, item.name, item.sha256, item.size,
                                item.entries};
        std::weak_ptr<PatchDownloader*> self = m_self;
        auto post = m_setup.postToMain;
        // The callback holds the weak handle and a copy of the post function, not this, because a
        // result may arrive after the downloader is destroyed.
        worker->Download(m_group, std::move(request), [self, post, i](DownloadResult result) {
            post([self, i, result = std::move(result)]() mutable {
                if (auto alive = self.lock(); alive && *alive) {
                    (*alive)->OnFileDone(i, result);
                }
            });
        });
    }
}

void PatchDownloader::CancelDownload() {
    if (m_group->cancelled.load()) {
        return;
    }
    if (!m_failed) {
        m_failure = "the download was cancelled";
    }
    if (auto worker = m_setup.worker.lock()) {
        worker->Cancel(m_group);
    } else {
        m_group->cancelled.store(true);
    }
}

void PatchDownloader::PollProgress() {
    if (!m_begun || IsDone()) {
        return;
    }
    int64_t bytes = m_committedBytes + static_cast<int64_t>(m_group->bytesInFlight.load());
    // Held between the last reported value and the total, so progress never runs backwards: with
    // 90 reported, 60 committed and 0 in flight, it stays at 90.
    bytes = std::max(std::min(bytes, m_totalBytes), m_reportedBytes);
    if (bytes == m_reportedBytes && m_doneCount == m_reportedCount) {
        return;
    }
    m_reportedBytes = bytes;
    m_reportedCount = m_doneCount;
    if (OnDownloadProgressCallback) {
        OnDownloadProgressCallback(TotalDownloadCount(), m_doneCount, m_totalBytes, m_reportedBytes);
    }
}

void PatchDownloader::OnFileDone(size_t index, const DownloadResult& result) {
    if (IsDone()) {
        return;
    }
    --m_outstanding;
    const PlanItem& item = m_setup.plan[index];
    if (result.ok) {
        m_fileDone[index] = true;
        ++m_doneCount;
        m_committedBytes += static_cast<int64_t>(item.size);
        PollProgress();
    } else if (!result.cancelled && !m_failed) {
        Fail(item.name, result.error);
        // Fail completes the operation itself when nothing is outstanding, so falling through
        // could complete it twice.
        return;
    }
    if (m_group->cancelled.load()) {
        // Failed or cancelled: end once every file has reported, so that files verified
        // before the failure are committed and a new plan leaves them out.
        if (m_outstanding == 0) {
            Complete(false, m_failure);
        }
        return;
    }
    if (m_doneCount == TotalDownloadCount()) {
        Succeed();
    }
}

void PatchDownloader::Succeed() {
    if (m_setup.onAllCached) {
        Packages::Status s = m_setup.onAllCached();
        if (!s.ok) {
            Complete(false, s.error);
            return;
        }
    }
    Complete(true);
}

void PatchDownloader::Fail(const std::string& fileName, const std::string& error) {
    // Set before CancelDownload, which would otherwise replace the text with its own cancel
    // message.
    m_failed = true;
    m_failure = fileName + ": " + error;
    CancelDownload();
    if (OnDownloadErrorCallback) {
        OnDownloadErrorCallback(fileName, error);
    }
    if (m_outstanding == 0) {
        Complete(false, m_failure);
    }
}

}  // namespace Packages
