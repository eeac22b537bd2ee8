#pragma once
// LocalContent: the sample content published on this machine the way a release publishes it.
//
//   Client::LocalContent content(sampleDir, channel, appVersion);
//   if (!content.PackForServer(serverRoot, &error)) ...        // <root>/<channel>/<version>/Android
//   content.WriteRemoteJson(serverRoot, "127.0.0.1:7000", &error);   // <root>/remote/<channel>
//   content.PackForShipping(streamingAssets + "/Bundles", &error);   // the packages of --offline
//
// Packages are signed with sample/keys/content_ed25519.pem when the set-up made it (the public
// half is PublicKeyPem()), else with a key pair made for this run. Packing the same sample
// twice gives the same packages, so a second start finds its cache current.
// Bad input (missing content, unreadable rules or keys) fails with the reason. Main thread.
#include <string>

namespace Client {

class LocalContent {
public:
    LocalContent(std::string sampleDir, std::string channel, std::string appVersion);

    // Packs sample/content/Assets/Bundles below outputRoot; on success BuiltinRoot() is the
    // folder holding the version file, the manifest and the packages.
    bool PackForServer(const std::string& outputRoot, std::string* error);
    bool PackForShipping(const std::string& outputRoot, std::string* error) {
        return PackForServer(outputRoot, error);
    }
    // {"state":0,"clientVersion":"<version>","gameServer":"<address>"} at remote/<channel>.
    bool WriteRemoteJson(const std::string& serverRoot, const std::string& gameServer,
                         std::string* error) const;

    const std::string& PublicKeyPem() const { return m_publicKeyPem; }
    // The sample's public key when the set-up made one (what outside servers publishing the
    // sample are expected to sign with), else empty.
    std::string SamplePublicKeyPem() const;
    const std::string& PackedFolder() const { return m_packedFolder; }
    std::size_t AssetCount() const { return m_assetCount; }

private:
    bool LoadKeys(std::string* error);

    std::string m_sampleDir;
    std::string m_channel;
    std::string m_version;
    std::string m_privateKeyPem;
    std::string m_publicKeyPem;
    std::string m_packedFolder;
    std::size_t m_assetCount = 0;
};

}  // namespace Client
