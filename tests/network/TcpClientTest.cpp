// The secured client's receive processing, fed directly with the bytes a server would send.
#include <gtest/gtest.h>

#include "network/DH64KeyPair.h"
#include "network/MainChannel.h"
#include "network/Packer.h"
#include "network/TcpClient.h"
#include "support/AllocationCounter.h"

using Network::Bytes;
using Network::Packer;

namespace {

// A TcpClient whose received bodies can be read back.
class ProbeClient : public Network::TcpClient {
public:
    ProbeClient() : TcpClient("Probe") {}
    // Drains what has been received, so a second call returns only bodies that came in since. This
    // client queues raw Bytes; std::get would throw on a message of another kind.
    std::vector<Bytes> Bodies() {
        std::vector<Bytes> out;
        DeliverReceived([&out](const Network::NetMessage& m) { out.push_back(std::get<Bytes>(m)); });
        return out;
    }
    int servers = 0;
    void OnServerConnected() override { ++servers; }
};

// Plays the server: its handshake, then frames ciphered with its output state.
struct FakeServer {
    // Needs the client's public key first, since the shared key depends on it. The cipher is
    // created once and keeps its state for the life of the server.
    explicit FakeServer(const ProbeClient& client) {
        keys.SetPeerKey(client.PublicKey());
        out.emplace(keys.getKey());
    }
    // Nine bytes in clear: the type, then the public key with its lowest byte first. The
    // parameters let a test send a wrong type or a chosen key.
    Bytes Handshake(std::uint8_t type = 1, std::optional<std::uint64_t> key = {}) const {
        Bytes bytes{type};
        const std::uint64_t k = key.value_or(keys.getPublicKey());
        for (int i = 0; i < 8; ++i)
            bytes.push_back(std::uint8_t(k >> (8 * i)));
        return bytes;
    }
    // Advances the output state, so data must be delivered in the order in which it was ciphered,
    // with nothing left out.
    Bytes Cipher(Bytes plain) {
        out->XORKeyStream(plain.data(), plain.data(), plain.size());
        return plain;
    }
    Network::DH64KeyPair keys;
    std::optional<Network::RC4Cipher> out;
};

// Delivers `stream` in receives of `chunk` bytes through the connection's receive buffer.
void Deliver(ProbeClient& client, const Bytes& stream, std::size_t chunk) {
    // One buffer is reused and each receive overwrites the front of it, so the client has to keep
    // any partial frame itself. chunk must be at least 1, or the loop would not advance, and at
    // most MSG_MAX_SIZE.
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
    // The sizes place the cut differently: single bytes, inside the handshake, exactly at its end
    // after 9 bytes, one ciphered byte beyond it, and the whole stream of 9 + 6 + 4 + 304 = 323
    // bytes at once.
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
    // With its prefix each frame takes 200 bytes, so 400 frames make 80,000 bytes and a first
    // receive of 100 stops in the middle of one.
    const Bytes body(196, 'x');
    Bytes frames;
    for (int k = 0; k < 400; ++k)
        frames = Concat({frames, Packer::Pack(body)});
    Deliver(client, server.Handshake(), 9);
    const Bytes ciphered = server.Cipher(frames);
    // 100 bytes first leaves half a frame buffered; then receives as large as the buffer.
    Deliver(client, Bytes(ciphered.begin(), ciphered.begin() + 100), 100);
    // The bytes already held plus a receive of full size exceed MSG_MAX_SIZE, so the client must
    // take out frames before it can keep all of the new data.
    Deliver(client, Bytes(ciphered.begin() + 100, ciphered.end()), Packer::MSG_MAX_SIZE);
    const auto bodies = client.Bodies();
    ASSERT_EQ(bodies.size(), 400u);
    for (const Bytes& b : bodies)
        ASSERT_EQ(b, body);
}

// Every case must end in an exception with a telling message and leave no body queued, whether the
// handshake or a frame length is at fault.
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
             // With the 4 prefix bytes the frame would take MSG_MAX_SIZE + 1, one too many. Only
             // the prefix is sent, so the length must be refused before any body arrives.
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
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_TRUE(client.Bodies().empty()) << c.name;
    }
    // The largest frame that fits is taken.
    ProbeClient client;
    FakeServer server(client);
    // Body and prefix together fill exactly MSG_MAX_SIZE, the counterpart of the case above that
    // is one byte over.
    Deliver(client,
            Concat({server.Handshake(), server.Cipher(Packer::Pack(Bytes(Packer::MSG_MAX_SIZE - 4, 'm')))}),
            4096);
    ASSERT_EQ(client.Bodies().size(), 1u);
}

// The main thread's hand-over: messages that arrive during a delivery are delivered in the same
// step, in order; a close inside a handler stops the delivery and drops what was queued.
TEST(TcpClientTest, DeliveryTakesLateArrivalsAndStopsAtAClose) {
    ProbeClient client;
    FakeServer server(client);
    Deliver(client, server.Handshake(), 9);
    Deliver(client, server.Cipher(Concat({Packer::Pack(Bytes{'1'}), Packer::Pack(Bytes{'2'})})), 4096);
    std::string seen;
    client.DeliverReceived([&](const Network::NetMessage& m) {
        seen += char(std::get<Bytes>(m)[0]);
        // Only the first message triggers this, so '3' is queued while '2' is still waiting and
        // must come after it.
        if (seen == "1") Deliver(client, server.Cipher(Packer::Pack(Bytes{'3'})), 4096);
    });
    EXPECT_EQ(seen, "123");
    Deliver(client, server.Cipher(Concat({Packer::Pack(Bytes{'4'}), Packer::Pack(Bytes{'5'})})), 4096);
    seen.clear();
    client.DeliverReceived([&](const Network::NetMessage& m) {
        seen += char(std::get<Bytes>(m)[0]);
        // Closing while '4' is being handled must end the loop; '5' is neither delivered nor left
        // in the queue.
        client.CloseConnection("closed by a handler", false);
    });
    EXPECT_EQ(seen, "4");
    EXPECT_EQ(client.QueuedRecvCount(), 0u);
}

}  // namespace

namespace {

class ProbeMainChannel : public Network::MainChannel {
public:
    ProbeMainChannel() : MainChannel("Probe") {}
    // Left empty so that completing the handshake does not set off the base class's reaction.
    void OnServerConnected() override {}
};

// Once the hand-over's slots and the envelopes' strings have reached their size, receiving,
// parsing and handing over a batch of envelopes of one shape allocates nothing on either side.
TEST(TcpClientTest, SteadyStateReceiveAllocatesNothingPerMessage) {
    ProbeMainChannel channel;
    Network::DH64KeyPair keys;
    keys.SetPeerKey(channel.PublicKey());
    Network::RC4Cipher out(keys.getKey());
    Bytes handshake{1};
    for (int i = 0; i < 8; ++i)
        handshake.push_back(std::uint8_t(keys.getPublicKey() >> (8 * i)));
    channel.OnRecvPacketData(handshake, 9);
    Bytes frames;
    for (int k = 0; k < 50; ++k) {
        // The numbers run from 1000 to 1049, always four digits, so all envelopes have the same
        // length and strings that have grown once are large enough for each later one.
        const std::string json = Network::JProtocol{"battle.tick", "{\"turn\":" + std::to_string(1000 + k) +
                                                                       std::string(150, 'x') + "}"}
                                     .ToJson();
        frames =
            Concat({frames, Packer::Pack(reinterpret_cast<const std::uint8_t*>(json.data()), json.size())});
    }
    Bytes buffer(Packer::MSG_MAX_SIZE);
    std::size_t delivered = 0;
    long allocations = 0;
    for (int round = 0; round < 8; ++round) {
        // The plain frames are copied in and ciphered anew each round, because the keystream moves
        // on and old cipher text would no longer decipher. All 50 frames have to fit into one
        // buffer.
        std::copy(frames.begin(), frames.end(), buffer.begin());
        out.XORKeyStream(buffer.data(), buffer.data(), frames.size());
        // Read after the ciphering, so the count covers just the receive and the delivery, which
        // both run on this thread.
        const long before = QovTest::AllocCounter::ThreadAllocations();
        channel.OnRecvPacketData(buffer, std::int32_t(frames.size()));
        delivered += channel.DeliverReceived([](const Network::NetMessage& m) {
            if (std::get<Network::JProtocol>(m).msg != "battle.tick") ADD_FAILURE();
        });
        // Rounds 0 to 3 may allocate while storage grows; rounds 4 to 7 are counted and must add
        // nothing.
        if (round >= 4)
            allocations +=
                QovTest::AllocCounter::ThreadAllocations() - before;  // the first rounds size the slots
    }
    // 8 rounds of 50 envelopes; this shows that the zero below does not come from messages that
    // were never delivered.
    EXPECT_EQ(delivered, 400u);
    EXPECT_EQ(allocations, 0);
}

}  // namespace
