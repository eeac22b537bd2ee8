// HttpWorker: the queue of jobs on the loop thread, their start under the group's limits,
// cancellation and shutdown. Transfers are in HttpTransfers.cpp, the commit thread in
// CommitThread.cpp.
#include "packages/device/HttpWorker.h"

#include <pthread.h>

#include "engine/HttpLoop.h"
#include "engine/UnhandledException.h"
#include "packages/device/HttpWorkerRecords.h"

namespace Packages {

HttpWorker::HttpWorker(CacheStore* store) : m_store(store), m_loop(Engine::HttpLoop::Shared()) {
    m_committer = std::thread([this] {
        pthread_setname_np(pthread_self(), "qov-commit");
        Engine::RunReportingUnhandled([this] { CommitLoop(); });
    });
}

HttpWorker::~HttpWorker() {
    // The commit thread ends first (what it still posts to the loop runs before the clean-up
    // below, in posting order); then the loop drops every transfer of this worker.
    {
        std::lock_guard lock(m_commitMutex);
        m_commitStopping = true;
    }
    m_commitCv.notify_all();
    m_committer.join();
    m_loop->Invoke([this] {
        m_closed = true;
        for (auto& t : m_running) {
            m_loop->Remove(t->easy);
            curl_easy_cleanup(t->easy);
            curl_slist_free_all(t->headers);
            if (t->job->stream) {
                t->job->stream->Close();  // what arrived stays in staging for a resume
            }
            if (t->job->isFetch) {
                t->job->fetchDone({false, 0, {}, "the package system shut down"});
            } else {
                t->job->Uncount();
                t->job->downloadDone({false, true, "the package system shut down"});
            }
        }
        m_running.clear();
        for (auto& job : m_waiting) {
            if (job->isFetch) {
                job->fetchDone({false, 0, {}, "the package system shut down"});
            } else {
                job->downloadDone({false, true, "the package system shut down"});
            }
        }
        m_waiting.clear();
    });
    // Verified files that never reached a batch stay in staging for a later resume.
    for (auto& job : m_commits) {
        job->stream->Close();
        job->Uncount();
        job->downloadDone({false, true, "the package system shut down"});
    }
}

bool HttpWorker::IsBusy(const std::string& sha) {
    std::lock_guard lock(m_busyMutex);
    return m_busy.count(sha) > 0;
}

void HttpWorker::SetBusy(const std::string& sha, bool busy) {
    std::lock_guard lock(m_busyMutex);
    if (busy) {
        m_busy.insert(sha);
    } else {
        m_busy.erase(sha);
    }
}

void HttpWorker::Fetch(std::string url, double timeoutSeconds, uint64_t maxBytes, TransferLimits limits,
                       std::function<void(FetchResult)> done) {
    auto job = std::make_shared<std::unique_ptr<Job>>(std::make_unique<Job>());
    Job& j = **job;
    j.isFetch = true;
    j.url = std::move(url);
    j.timeoutSeconds = timeoutSeconds;
    j.maxBytes = maxBytes;
    j.limits = limits;
    j.fetchDone = std::move(done);
    m_loop->Post([this, job] {
        if (m_closed) {
            return (*job)->fetchDone({false, 0, {}, "the package system shut down"});
        }
        m_waiting.push_back(std::move(*job));
        StartJobs();
    });
}

void HttpWorker::Download(std::shared_ptr<DownloadGroup> group, DownloadRequest request,
                          std::function<void(DownloadResult)> done) {
    auto job = std::make_shared<std::unique_ptr<Job>>(std::make_unique<Job>());
    Job& j = **job;
    j.group = std::move(group);
    j.request = std::move(request);
    j.url = j.request.url;
    j.limits = j.group->limits;
    j.downloadDone = std::move(done);
    {
        std::lock_guard lock(m_commitMutex);
        ++m_openDownloads;
    }
    m_loop->Post([this, job] {
        if (m_closed) {
            return Settle(**job, {false, true, "the package system shut down"});
        }
        m_waiting.push_back(std::move(*job));
        StartJobs();
    });
}

void HttpWorker::Settle(Job& job, DownloadResult result) {
    job.downloadDone(std::move(result));
    {
        std::lock_guard lock(m_commitMutex);
        --m_openDownloads;
    }
    // The last open download may make the batch waiting on the commit thread due.
    m_commitCv.notify_one();
}

void HttpWorker::Cancel(const std::shared_ptr<DownloadGroup>& group) {
    group->cancelled.store(true);
    m_loop->Post([this] {
        if (m_closed) {
            return;
        }
        AbortCancelled();
        StartJobs();
    });
}

void HttpWorker::AbortCancelled() {
    std::vector<Transfer*> cancelled;
    for (auto& t : m_running) {
        if (!t->job->isFetch && t->job->group->cancelled.load()) {
            cancelled.push_back(t.get());
        }
    }
    for (Transfer* t : cancelled) {
        m_loop->Remove(t->easy);
        Finish(t, CURLE_ABORTED_BY_CALLBACK);
    }
}

void HttpWorker::StartJobs() {
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        std::unique_ptr<Job>& job = *it;
        if (!job->isFetch && job->group->cancelled.load()) {
            Settle(*job, {false, true, "cancelled"});
            it = m_waiting.erase(it);
            continue;
        }
        if (!job->isFetch) {
            // One transfer per file, at most maxConcurrent per plan.
            if (job->group->active.load() >= job->group->maxConcurrent || IsBusy(job->request.sha256)) {
                ++it;
                continue;
            }
            job->group->active++;
        }
        std::unique_ptr<Job> taken = std::move(job);
        it = m_waiting.erase(it);
        if (taken->isFetch) {
            StartFetch(std::move(taken));
        } else {
            StartDownload(std::move(taken));
        }
    }
}

}  // namespace Packages
