// The stream of a download's bytes to its hash: whatever mix of handed-over copies and bytes
// the loop hashed itself (over the backlog), and across a restart from zero, the digest is the
// one of the bytes of the last attempt, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packages/device/HttpWorkerRecords.h"
#include "packages/formats/Sha256.h"

namespace {
using Packages::HashStream;

TEST(HashStream, DigestIsOfTheLastAttemptsBytesInOrder) {
    struct Case {
        const char* name;
        std::vector<size_t> chunks;  // sizes pushed in turn
        bool drainBetween;           // the commit thread keeps up
        size_t restartAfter;         // chunks pushed before a restart; SIZE_MAX: none
    } cases[] = {
        {"SmallChunksDrained", {1000, 2000, 3000}, true, SIZE_MAX},
        {"OverTheBacklogUndrained",
         {HashStream::kBacklog / 2, HashStream::kBacklog, 100, HashStream::kBacklog},
         false,
         SIZE_MAX},
        {"RestartDropsTheFirstAttempt", {5000, HashStream::kBacklog + 1, 700, 900}, false, 2},
    };
    for (const Case& c : cases) {
        HashStream stream;
        std::string expected;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            if (i == c.restartAfter) {
                stream.Restart();
                expected.clear();
            }
            std::string chunk(c.chunks[i], static_cast<char>('a' + i));
            stream.Push(chunk.data(), chunk.size());
            expected += chunk;
            if (c.drainBetween) stream.Drain();
        }
        uint64_t bytes = 0;
        EXPECT_EQ(stream.Final(bytes), Packages::Sha256::OfBytes(expected)) << c.name;
        EXPECT_EQ(bytes, expected.size()) << c.name;
    }
}

}  // namespace
