// Receive path over loopback: deciphering, unpacking and parsing 200-byte envelopes as the
// main channel does on its receive worker and handing them over as the main thread takes them,
// against deciphering the same byte stream with our RC4 alone, and against reading it raw.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "Goal.h"
#include "network/DH64KeyPair.h"
#include "network/MainChannel.h"
#include "network/Packer.h"
#include "network/RC4Cipher.h"

namespace {

// Every stream holds exactly this many frames, which is why the runs can divide it by their
// seconds to get messages per second.
constexpr int kMessages = 200000;

class BenchChannel : public Network::MainChannel {
public:
    using MainChannel::MainChannel;
    // Returns how many messages were handed over, which RunChannel adds up to check that none went
    // missing. The handler does nothing, so only the hand-over itself is timed.
    std::size_t Drain() {
        // The main thread's batch hand-over, as the per-frame step takes it.
        return DeliverReceived([](const Network::NetMessage&) {});
    }
};

// A connected loopback pair; the writer thread sends `bytes` and closes.
struct LoopbackPair {
    int reader = -1;
    std::thread writer;

    // The thread keeps a reference to bytes, not a copy, so the caller's buffer must outlive this
    // object and stay unchanged until the destructor has joined the thread.
    explicit LoopbackPair(const Network::Bytes& bytes) {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one at bind; getsockname then reads it back
        // for the connect.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0) {
            throw std::runtime_error("cannot listen on loopback");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        reader = ::socket(AF_INET, SOCK_STREAM, 0);
        // Connecting before accept on the same thread works because the listening socket's backlog
        // completes the connection.
        if (::connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect on loopback");
        }
        int sender = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        writer = std::thread([sender, &bytes] {
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
                // reader into an error return instead of a signal that would end the process.
                const ssize_t n = ::send(sender, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += std::size_t(n);
            }
            ::close(sender);
        });
    }
    ~LoopbackPair() {
        // The writer may be blocked in send until its data is read, so the stream should be read
        // to its end before this join. The run functions do so by reading until recv returns 0.
        writer.join();
        ::close(reader);
    }
};

double RunRaw(const Network::Bytes& stream) {
    LoopbackPair pair(stream);
    // All three runs read with a buffer of this size, so they differ in what they do with the
    // bytes and not in how much they ask for.
    Network::Bytes buffer(Network::Packer::MSG_MAX_SIZE);
    const auto start = std::chrono::steady_clock::now();
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::recv(pair.reader, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        total += std::size_t(n);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (total != stream.size()) throw std::runtime_error("raw read lost bytes");
    return kMessages / seconds;
}

double RunRc4Only(const Network::Bytes& stream) {
    LoopbackPair pair(stream);
    // The stream here is not ciphered with this key, and the output is not used: RC4 does the same
    // work per byte whatever the key or data, so the cost is still right.
    Network::RC4Cipher in(0x123456789ABCULL);
    Network::Bytes buffer(Network::Packer::MSG_MAX_SIZE);
    const auto start = std::chrono::steady_clock::now();
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::recv(pair.reader, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        in.XORKeyStream(buffer.data(), buffer.data(), std::size_t(n));
        total += std::size_t(n);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (total != stream.size()) throw std::runtime_error("rc4 read lost bytes");
    return kMessages / seconds;
}

double RunChannel(const Network::Bytes& plainFrames) {
    BenchChannel channel("Bench");
    Network::DH64KeyPair server;
    // The handshake is the byte 1 followed by the server's 64-bit public key, lowest byte first, 9
    // bytes in all: a key of 0x0102030405060708 is sent as 08 07 06 and so on.
    Network::Bytes handshake{1};
    for (int k = 0; k < 8; ++k)
        handshake.push_back(std::uint8_t(server.getPublicKey() >> (8 * k)));
    channel.OnRecvPacketData(handshake, 9);
    // Each side now has the other's public key, so the server's key can cipher what the channel
    // will decipher. RC4 keeps its position in the key stream, so the channel must get the bytes
    // complete and in order from the first one.
    server.SetPeerKey(channel.PublicKey());
    Network::RC4Cipher out(server.getKey());
    // A copy, because ciphering works in place and the plain frames are needed again in the next
    // round. It is declared before the pair, so it is destroyed after the writer thread has been
    // joined.
    Network::Bytes stream = plainFrames;
    out.XORKeyStream(stream.data(), stream.data(), stream.size());

    LoopbackPair pair(stream);
    Network::Bytes buffer(Network::Packer::MSG_MAX_SIZE);
    const auto start = std::chrono::steady_clock::now();
    std::size_t messages = 0;
    for (;;) {
        const ssize_t n = ::recv(pair.reader, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        // A read can end in the middle of a frame; the rest comes with the next call, and the
        // count after the loop shows whether every message came through.
        channel.OnRecvPacketData(buffer, static_cast<std::int32_t>(n));
        messages += channel.Drain();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (messages != std::size_t(kMessages)) throw std::runtime_error("channel lost messages");
    return kMessages / seconds;
}

}  // namespace

int main() {
    // One 200-byte envelope, framed kMessages times.
    std::string result(150, 'x');
    result.replace(0, 40, "{\\\"turn\\\":12,\\\"unit\\\":\\\"\\u52C7\\\",\\\"hp\\\":");
    Network::JProtocol envelope{"battle.tick", result};
    std::string json = envelope.ToJson();
    json.resize(std::min<std::size_t>(json.size(), 200));
    // Fills a short envelope up to the full size: at 190 bytes, ten letters are added to the
    // result and the text is built again. Each 'y' needs no escaping and so adds exactly one byte.
    if (json.size() < 200) {
        envelope.result->append(200 - json.size(), 'y');
        json = envelope.ToJson();
    }
    const Network::Bytes frame =
        Network::Packer::Pack(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    Network::Bytes frames;
    frames.reserve(frame.size() * kMessages);
    for (int k = 0; k < kMessages; ++k)
        frames.insert(frames.end(), frame.begin(), frame.end());

    double raw = 0;
    double rc4 = 0;
    double ours = 0;
    // Keeps the fastest of five rounds for each run, which filters out rounds disturbed by other
    // load. Taking turns within a round lets slow changes in the machine's speed touch all three
    // alike.
    for (int round = 0; round < 5; ++round) {
        raw = std::max(raw, RunRaw(frames));
        rc4 = std::max(rc4, RunRc4Only(frames));
        ours = std::max(ours, RunChannel(frames));
    }
    std::printf("\nsummary:\n");
    std::printf("receive path: envelope %zu bytes, %d messages over loopback (best of 5)\n", json.size(),
                kMessages);
    std::printf("FIGURE raw loopback read                %12.0f msg/s\n", raw);
    std::printf("FIGURE loopback read + RC4 alone        %12.0f msg/s\n", rc4);
    std::printf("FIGURE decipher+unpack+parse+hand-over  %12.0f msg/s\n", ours);
    // Both sides include the loopback read, so the ratio shows the cost of unpacking, parsing and
    // handing over: 600,000 against 1,000,000 messages per second just meets 0.60. The ratio to
    // the raw read below has no goal.
    std::printf("RATIO %-28s %8.3f  (goal >= 0.60)\n", "receive ours/rc4 alone", ours / rc4);
    QovBench::PrintGoal("receive_ours_vs_rc4_alone", ours / rc4, ">=", 0.60, "x");
    std::printf("RATIO %-28s %8.3f\n", "receive ours/raw", ours / raw);
    return 0;
}
