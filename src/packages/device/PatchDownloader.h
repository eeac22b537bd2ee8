#pragma once
// PatchDownloader: the download plan of a resource version for a set of tags, and its run.
//
// The plan (what is missing from the cache) and its totals are known when the downloader is
// created. BeginDownload starts every transfer (at most maxConcurrent at once, each failed
// file tried again up to retryCount times). Callbacks run on the main thread: progress
// whenever the byte or file count moved in a frame, the error callback once for the file
// that made the download fail. When every file is cached the new version is activated, then
// the operation succeeds. After a failure (or CancelDownload) the operation ends once every
// file has reported back; the files verified by then are committed, so a new plan counts only
// what is still missing. A failure known when the plan is made (not enough disk space, the
// version of an empty plan could not be activated) fails the operation at once; BeginDownload
// then reports it through the error callback, with its text as the file name.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packages/Result.h"
#include "packages/device/AsyncOperation.h"
#include "packages/device/HttpWorker.h"
#include "packages/formats/PackageFile.h"

namespace Packages {

struct PlanItem {
    std::string name;
    std::string sha256;
    uint64_t size = 0;
    // The manifest's assets in this package: the package file's index must list each of them
    // with this type and size before the file enters the cache.
    std::vector<PackageFileEntry> entries;
};

class PatchDownloader final : public AsyncOperation {
public:
    using ErrorCallback = std::function<void(const std::string& fileName, const std::string& error)>;
    using ProgressCallback =
        std::function<void(int totalCount, int currentCount, int64_t totalBytes, int64_t currentBytes)>;

    struct Setup {
        std::vector<PlanItem> plan;
        std::string baseUrl;
        int maxConcurrent = 10;
        int retryCount = 3;
        TransferLimits limits;
        std::weak_ptr<HttpWorker> worker;
        std::function<void(std::function<void()>)> postToMain;
        // Runs when every file is cached; a failure fails the download with its text.
        std::function<Packages::Status()> onAllCached;
        // A failure known before any transfer (disk space, activation of an empty plan), else empty.
        std::string failure;
    };
    explicit PatchDownloader(Setup setup);
    ~PatchDownloader() override;

    int TotalDownloadCount() const { return static_cast<int>(m_setup.plan.size()); }
    int64_t TotalDownloadBytes() const { return m_totalBytes; }
    int CurrentDownloadCount() const { return m_doneCount; }
    int64_t CurrentDownloadBytes() const { return m_reportedBytes; }
    const std::vector<PlanItem>& Plan() const { return m_setup.plan; }
    // Diagnostics (the developer tool): whether a plan file is cached, transfers running now.
    bool IsFileDone(size_t index) const { return index < m_fileDone.size() && m_fileDone[index]; }
    int ActiveTransfers() const { return m_group->active.load(); }

    ErrorCallback OnDownloadErrorCallback;
    ProgressCallback OnDownloadProgressCallback;

    void BeginDownload();
    void CancelDownload();
    // Main thread, once a frame: reports progress of the bytes received so far.
    void PollProgress();

private:
    void OnFileDone(size_t index, const DownloadResult& result);
    void Succeed();
    void Fail(const std::string& fileName, const std::string& error);

    Setup m_setup;
    std::shared_ptr<DownloadGroup> m_group;
    int64_t m_totalBytes = 0;
    int m_doneCount = 0;
    int64_t m_committedBytes = 0;
    int64_t m_reportedBytes = 0;
    int m_reportedCount = 0;
    bool m_begun = false;
    bool m_failed = false;
    int m_outstanding = 0;  // files submitted that have not reported back
    std::vector<bool> m_fileDone;
    std::string m_failure;
    // Lets callbacks posted by worker threads find out that the downloader is gone.
    std::shared_ptr<PatchDownloader*> m_self;
};

}  // namespace Packages
