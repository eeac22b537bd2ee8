// The secured client's receive processing, fed directly with the bytes a server would send.
#include <gtest/gtest.h>

#include "network/DH64KeyPair.h"
#include "network/Packer.h"
#include "network/TcpClient.h"

using Network::Bytes;
using Network::Packer;

namespace {

// A TcpClient whose received bodies can be read back.
class ProbeClient : public Network::TcpClient {
public:
    ProbeClient() : TcpClient("Probe") {}
    std::vector<Bytes> Bodies() {
        std::vector<Bytes> out;
        while (auto m = mRecvQueue.TryDequeue())
            out.push_back(std::get<Bytes>(*m));
        return out;
    }
    int servers = 0;
    void OnServerConnected() override { ++servers; }
};

// Plays the server: its handshake, then frames ciphered with its output state.
struct FakeServer {
    explicit FakeServer(const ProbeClient& client) {
        keys.SetPeerKey(client.PublicKey());
        out.emplace(keys.getKey());
    }
    Bytes Handshake(std::uint8_t type = 1, std::optional<std::uint64_t> key = {}) const {
        Bytes bytes{type};
        const std::uint64_t k = key.value_or(keys.getPublicKey());
        for (int i = 0; i < 8; ++i)
            bytes.push_back(std::uint8_t(k >> (8 * i)));
        return bytes;
    }
    Bytes Cipher(Bytes plain) {
        out->XORKeyStream(plain.data(), plain.data(), plain.size());
        return plain;
    }
    Network::DH64KeyPair keys;
    std::optional<Network::RC4Cipher> out;
};

// Delivers `stream` in receives of `chunk` bytes through the connection's receive buffer.
void Deliver(ProbeClient& client, const Bytes& stream, std::size_t chunk) {
    Bytes buffer(Packer::MSG_MAX_SIZE);
    for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - pos);
        std::copy(stream.begin() + std::ptrdiff_t(pos), stream.begin() + std::ptrdiff_t(pos + n),
                  buffer.begin());
        client.OnRecvPacketData(buffer, std::int32_t(n));
    }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(TcpClientTest, HandshakeAndFramesSurviveAnySplitting) {
    for (std::size_t chunk :
         {std::size_t(1), std::size_t(5), std::size_t(9), std::size_t(10), std::size_t(4096)}) {
        ProbeClient client;
        FakeServer server(client);
        const Bytes stream = Concat(
            {server.Handshake(), server.Cipher(Concat({Packer::Pack(Bytes{'a', 'b'}), Packer::Pack(Bytes{}),
                                                       Packer::Pack(Bytes(300, 'c'))}))});
        Deliver(client, stream, chunk);
        EXPECT_EQ(client.servers, 1) << chunk;
        EXPECT_TRUE(client.IsHandshakeDone());
        EXPECT_EQ(client.Bodies(), (std::vector<Bytes>{Bytes{'a', 'b'}, Bytes{}, Bytes(300, 'c')})) << chunk;
    }
}

TEST(TcpClientTest, FullReceiveBehindAPartialFrameLosesNothing) {
    ProbeClient client;
    FakeServer server(client);
    const Bytes body(196, 'x');
    Bytes frames;
    for (int k = 0; k < 400; ++k)
        frames = Concat({frames, Packer::Pack(body)});
    Deliver(client, server.Handshake(), 9);
    const Bytes ciphered = server.Cipher(frames);
    // 100 bytes first leaves half a frame buffered; then receives as large as the buffer.
    Deliver(client, Bytes(ciphered.begin(), ciphered.begin() + 100), 100);
    Deliver(client, Bytes(ciphered.begin() + 100, ciphered.end()), Packer::MSG_MAX_SIZE);
    const auto bodies = client.Bodies();
    ASSERT_EQ(bodies.size(), 400u);
    for (const Bytes& b : bodies)
        ASSERT_EQ(b, body);
}

TEST(TcpClientTest, BrokenStreamsFailTheReceive) {
    struct Case {
        const char* name;
        std::function<Bytes(FakeServer&)> stream;
        const char* message;
    };
    const Case cases[] = {
        {"wrong type", [](FakeServer& s) { return s.Handshake(2); }, "握手返回类型不是1"},
        {"zero key", [](FakeServer& s) { return s.Handshake(1, 0); }, "DH64 zero public key"},
        {"negative length",
         [](FakeServer& s) {
             Bytes head(8, 0);
             Packer::WriteLength(head.data(), -5);
             return Concat({s.Handshake(), s.Cipher(head)});
         },
         "negative"},
        {"too long",
         [](FakeServer& s) {
             Bytes head(4, 0);
             Packer::WriteLength(head.data(), Packer::MSG_MAX_SIZE - 3);
             return Concat({s.Handshake(), s.Cipher(head)});
         },
         "exceeds"},
    };
    for (const Case& c : cases) {
        ProbeClient client;
        FakeServer server(client);
        try {
            Deliver(client, c.stream(server), 4096);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_TRUE(client.Bodies().empty()) << c.name;
    }
    // The largest frame that fits is taken.
    ProbeClient client;
    FakeServer server(client);
    Deliver(client,
            Concat({server.Handshake(), server.Cipher(Packer::Pack(Bytes(Packer::MSG_MAX_SIZE - 4, 'm')))}),
            4096);
    ASSERT_EQ(client.Bodies().size(), 1u);
}

}  // namespace
