// The receive path of the main channel: a server handshake, then arbitrary ciphered bytes cut
// into receives of fuzzer-chosen sizes. Whatever arrives, processing either succeeds or fails
// with an exception (RECV_ERROR on a real connection); it never reads or writes outside a buffer.
#include <cstdint>
#include <stdexcept>

#include "network/DH64KeyPair.h"
#include "network/MainChannel.h"
#include "network/Packer.h"

namespace {

class FuzzChannel : public Network::MainChannel {
public:
    using MainChannel::MainChannel;
    void Drain() {
        DeliverReceived([](const Network::NetMessage&) {});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    FuzzChannel channel("Fuzz");
    // Byte 0 picks the receive size; the rest is the server's plain stream, ciphered here the
    // way a real server would.
    const std::size_t chunk = 1 + data[0] % 64 * 17;
    Network::DH64KeyPair server;
    Network::Bytes handshake{1};
    for (int k = 0; k < 8; ++k)
        handshake.push_back(std::uint8_t(server.getPublicKey() >> (8 * k)));
    server.SetPeerKey(channel.PublicKey());
    Network::RC4Cipher out(server.getKey());
    Network::Bytes stream = handshake;
    Network::Bytes body(data + 1, data + size);
    out.XORKeyStream(body.data(), body.data(), body.size());
    stream.insert(stream.end(), body.begin(), body.end());

    Network::Bytes buffer(Network::Packer::MSG_MAX_SIZE);
    try {
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - pos);
            std::copy(stream.begin() + std::ptrdiff_t(pos), stream.begin() + std::ptrdiff_t(pos + n),
                      buffer.begin());
            channel.OnRecvPacketData(buffer, static_cast<std::int32_t>(n));
            channel.Drain();
        }
    } catch (const std::exception&) {
        // The connection would end with RECV_ERROR here.
    }
    return 0;
}
