/*
 * Turns the sample folder into signed packages and writes the remote JSON that a client reads.
 * Packing first obtains a key pair through LoadKeys, then passes the sources, rules, channel and
 * version to the packer and remembers the output folder and asset count. The public key has to
 * reach whoever verifies the packages, since the pair may exist for this run only. Failures return
 * false with a message in the error argument.
 */
#include "launch/LocalContent.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Json.h"
#include "packages/formats/Ed25519.h"
#include "packages/publishing/Packer.h"

namespace Client {
namespace {

// Leaves the text untouched when the file cannot be opened. An empty file counts as success and
// gives empty text.
bool ReadText(const std::filesystem::path& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

}  // namespace

LocalContent::LocalContent(std::string sampleDir, std::string channel, std::string appVersion)
    : m_sampleDir(std::move(sampleDir)), m_channel(std::move(channel)), m_version(std::move(appVersion)) {}

bool LocalContent::LoadKeys(std::string* error) {
    // A loaded or generated pair is kept, so packing twice with one object signs with the same
    // key.
    if (!m_privateKeyPem.empty()) return true;
    const std::filesystem::path keys = std::filesystem::path(m_sampleDir) / "keys";
    const auto privateKey = keys / "content_ed25519.pem";
    const auto publicKey = keys / "content_ed25519.pub.pem";
    // Both halves must exist. With only one present, a new pair is generated instead, so a private
    // key is never combined with an unrelated public one.
    if (std::filesystem::exists(privateKey) && std::filesystem::exists(publicKey)) {
        if (!ReadText(privateKey, &m_privateKeyPem) || !ReadText(publicKey, &m_publicKeyPem)) {
            *error = "cannot read the content keys in " + keys.string();
            return false;
        }
        return true;
    }
    // No sample key on this machine: sign this run's content with a key made for it.
    std::tie(m_privateKeyPem, m_publicKeyPem) = Packages::Ed25519::GenerateKeyPair();
    return true;
}

// Reads the file directly without going through LoadKeys, so it never generates a key: a missing
// file gives an empty string, which the launcher treats as "use the built-in key".
std::string LocalContent::SamplePublicKeyPem() const {
    std::string pem;
    if (!ReadText(std::filesystem::path(m_sampleDir) / "keys" / "content_ed25519.pub.pem", &pem)) pem.clear();
    return pem;
}

bool LocalContent::PackForServer(const std::string& outputRoot, std::string* error) {
    // The keys come first because the packer needs the private one for signing.
    if (!LoadKeys(error)) return false;
    const std::filesystem::path sample = m_sampleDir;
    Packages::PackerOptions pack;
    pack.sourceRoot = (sample / "content/Assets/Bundles").string();
    if (!ReadText(sample / "content/PackRules.txt", &pack.rulesText)) {
        *error = "cannot read " + (sample / "content/PackRules.txt").string();
        return false;
    }
    pack.outputRoot = outputRoot;
    pack.channel = m_channel;
    pack.appVersion = m_version;
    pack.privateKeyPem = m_privateKeyPem;
    auto packed = Packages::Pack(pack);
    if (!packed) {
        *error = "packing the sample content failed: " + packed.Error();
        return false;
    }
    // Set only after a successful pack; a failed one leaves the earlier values in place.
    m_packedFolder = packed->outputDir;
    m_assetCount = packed->assetCount;
    return true;
}

bool LocalContent::WriteRemoteJson(const std::string& serverRoot, const std::string& gameServer,
                                   std::string* error) const {
    const std::filesystem::path folder = std::filesystem::path(serverRoot) / "remote";
    std::error_code made;
    // The result is not examined here: if the folder could not be made, opening the file below
    // fails and gives the error message.
    std::filesystem::create_directories(folder, made);
    // Members in this order: state, clientVersion (the oldest allowed: this one), gameServer.
    Engine::Json remote = Engine::Json::object();
    remote["state"] = 0;
    remote["clientVersion"] = m_version;
    remote["gameServer"] = gameServer;
    // The file is named exactly after the channel, with no extension, and truncation replaces the
    // content left by an earlier run, whose game server port may differ.
    std::ofstream out(folder / m_channel, std::ios::binary | std::ios::trunc);
    out << remote.dump();
    if (!out) {
        *error = "cannot write " + (folder / m_channel).string();
        return false;
    }
    return true;
}

}  // namespace Client
