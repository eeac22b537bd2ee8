/*
 * Publishes the sample content as a signed version in a per-test server folder and drives the
 * package system against it as a client would. SetUp copies the sample and starts the server, Pack
 * writes a version into the served folder, InitHost connects the client and UpdateAll runs the
 * version, manifest and download steps in that order. Waits go through PumpUntil, which steps
 * engine frames. One key pair links both ends: Pack signs with the private half and HostParameters
 * hands out the public half.
 */
#include "PackagesFixture.h"

#include <chrono>
#include <thread>

#include "packages/FileUtil.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Sha256.h"

namespace PackagesTest {
namespace fs = std::filesystem;

const KeyPair& TestKeys() {
    // Made once per process, so a version signed by Pack matches the public key given to the
    // client, whichever is called first.
    static const KeyPair keys = [] {
        auto [priv, pub] = Packages::Ed25519::GenerateKeyPair();
        return KeyPair{priv, pub};
    }();
    return keys;
}

void PackagesFixture::SetUp() {
    EngineTest::SetUp();
    m_serverRoot = DataDir() / "server";
    m_cacheRoot = DataDir() / "persistent" / "Packages";
    m_source = DataDir() / "source";
    fs::create_directories(m_serverRoot);
    // A private copy lets the edit callback of Pack change files without touching the sample.
    fs::copy(QovTest::SampleDir() / "content" / "Assets" / "Bundles", m_source, fs::copy_options::recursive);
    m_server = std::make_unique<ContentServer::Server>(m_serverRoot.string());
}

void PackagesFixture::TearDown() {
    // Shut down while the server and engine still exist, and so that the next test starts
    // uninitialised.
    Packages::PackageSystem::Shutdown();
    m_server.reset();
    EngineTest::TearDown();
}

Packages::PackerReport PackagesFixture::Pack(int version, const std::function<void(const fs::path&)>& edit,
                                             bool sign) {
    // Edits stay in the copy: a second Pack starts from what the first one's edit left.
    if (edit) edit(m_source);
    Packages::PackerOptions options;
    options.sourceRoot = m_source.string();
    options.rulesText =
        *Packages::FileUtil::ReadFile((QovTest::SampleDir() / "content" / "PackRules.txt").string());
    options.outputRoot = m_serverRoot.string();
    options.resourceVersion = version;
    if (sign) options.privateKeyPem = TestKeys().privatePem;
    auto report = Packages::Pack(options);
    EXPECT_TRUE(report.Ok()) << report.Error();
    // A failed pack marks the test as failed but does not stop it, and the caller gets an empty
    // report.
    return report.Ok() ? report.Value() : Packages::PackerReport{};
}

std::string PackagesFixture::HostUrl() const {
    return m_server->BaseUrl() + "/mobile_release/1.0.0/Android";
}

Packages::InitializeParameters PackagesFixture::HostParameters() const {
    Packages::InitializeParameters p;
    p.mode = Packages::EPlayMode::Host;
    p.cacheRoot = m_cacheRoot.string();
    p.hostServer = HostUrl();
    p.publicKeyPem = TestKeys().publicPem;
    // A transfer below 100 bytes per second for 2 seconds counts as stalled, which keeps the stall
    // tests short.
    p.limits.lowSpeedSeconds = 2;
    p.limits.lowSpeedBytesPerSecond = 100;
    return p;
}

void PackagesFixture::InitHost(const std::string& hostUrl) {
    auto p = HostParameters();
    if (!hostUrl.empty()) p.hostServer = hostUrl;
    auto op = Packages::PackageSystem::Initialize(p);
    // A failed assert leaves this helper only; the calling test goes on.
    ASSERT_TRUE(Await(op));
    ASSERT_TRUE(op->Succeeded()) << op->Error();
}

bool PackagesFixture::PumpUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // The deadline is looked at between steps, so a condition met by the last step still
        // counts even if that step ran past it.
        if (std::chrono::steady_clock::now() > deadline) return false;
        StepFrames(1);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::shared_ptr<Packages::PatchDownloader> PackagesFixture::UpdateAll(int retryCount, int maxConcurrent) {
    using Packages::PackageSystem;
    auto version = PackageSystem::UpdateStaticVersion(30);
    EXPECT_TRUE(Await(version));
    EXPECT_TRUE(version->Succeeded()) << version->Error();
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    EXPECT_TRUE(Await(manifest));
    EXPECT_TRUE(manifest->Succeeded()) << manifest->Error();
    // The expectations above do not return, so this is reached even after a failed version or
    // manifest. Note the argument order: concurrency first, then retries, the reverse of this
    // method's own parameters.
    auto downloader =
        PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, maxConcurrent, retryCount);
    downloader->BeginDownload();
    EXPECT_TRUE(Await(downloader, 60));
    return downloader;
}

bool PackagesFixture::CacheFilesVerify() const {
    std::error_code ec;
    // A missing folder yields no entries and so passes; pair this with CachedFileCount when files
    // must be there.
    for (const auto& e : fs::directory_iterator(m_cacheRoot / "files", ec)) {
        if (Packages::Sha256::OfFile(e.path().string()) != e.path().filename().string()) return false;
    }
    return true;
}

size_t PackagesFixture::CachedFileCount() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(m_cacheRoot / "files", ec); !ec && it != fs::directory_iterator();
         ++it)
        ++n;
    return n;
}

}  // namespace PackagesTest
