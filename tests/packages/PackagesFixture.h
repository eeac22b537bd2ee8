#pragma once
// Shared set-up of the package tests: the sample content packed into a server folder (signed
// with a key pair made for the test), a content server on loopback, a device cache folder,
// and helpers that step frames until an operation ends.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ContentServer.h"
#include "packages/PackageSystem.h"
#include "packages/publishing/Packer.h"
#include "support/EngineTest.h"

namespace PackagesTest {

struct KeyPair {
    std::string privatePem;
    std::string publicPem;
};
const KeyPair& TestKeys();

class PackagesFixture : public QovTest::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Packs a copy of the sample content as `version` (after `edit` changes the copy).
    Packages::PackerReport Pack(int version,
                                const std::function<void(const std::filesystem::path&)>& edit = {},
                                bool sign = true);
    std::filesystem::path SourceCopy() const { return m_source; }
    std::string HostUrl() const;
    Packages::InitializeParameters HostParameters() const;
    // Initialises host mode against the test server and waits for it.
    void InitHost(const std::string& hostUrl = {});
    // Steps frames (with a short real pause for the network) until done() or the time runs out.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 20);
    template <class Op>
    bool Await(const std::shared_ptr<Op>& op, double seconds = 20) {
        return PumpUntil([&] { return op->IsDone(); }, seconds);
    }
    // Runs version + manifest + download for every tag; returns the downloader.
    std::shared_ptr<Packages::PatchDownloader> UpdateAll(int retryCount = 3, int maxConcurrent = 10);
    // True when every file in the cache's files/ folder hashes to its name.
    bool CacheFilesVerify() const;
    size_t CachedFileCount() const;

    std::filesystem::path m_serverRoot;
    std::filesystem::path m_cacheRoot;
    std::filesystem::path m_source;
    std::unique_ptr<ContentServer::Server> m_server;
};

}  // namespace PackagesTest
