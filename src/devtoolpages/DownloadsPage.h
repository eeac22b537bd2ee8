#pragma once
// DownloadsPage ("downloads"): the patch download under way (PatchUpdater's downloader): files
// and bytes done of the plan, the speed over the last refreshes, the transfers running, the
// outcome once it ended, and each plan file (first FILES_SHOWN) as done or pending.
#include <cstdint>

#include "devtoolpages/LivePage.h"

namespace QOV::DevTool::Framework {

class DownloadsPage : public LivePage {
public:
    static constexpr std::size_t FILES_SHOWN = 50;

protected:
    void Draw() override;

private:
    const void* m_downloader = nullptr;  // identity of the downloader sampled last
    std::int64_t m_lastBytes = 0;
    double m_lastTime = 0;
    double m_speed = 0;  // bytes per second
};

}  // namespace QOV::DevTool::Framework
