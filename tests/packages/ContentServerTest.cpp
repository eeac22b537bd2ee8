// The content server's answers: ranges, If-Range, 416, caching headers, refused paths.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ContentServer.h"
#include "support/EngineTest.h"

namespace {
namespace fs = std::filesystem;

struct Answer {
    long status = 0;
    std::string headers;
    std::string body;
};

Answer Get(const std::string& url, const std::vector<std::string>& headers = {}) {
    Answer a;
    CURL* c = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    auto append = +[](char* d, size_t s, size_t n, void* u) {
        static_cast<std::string*>(u)->append(d, s * n);
        return s * n;
    };
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &a.headers);
    curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return a;
}

TEST(ContentServerTest, RangesCachingAndRefusedPaths) {
    fs::path root = QovTest::MakeTempDir("qov-content-server");
    fs::create_directories(root / "ch");
    std::string data = "0123456789abcdefghij";
    std::ofstream(root / "ch" / "a.bundle") << data;
    std::ofstream(root / "ch" / "P.version") << "{}";
    ContentServer::Server server(root.string());
    std::string base = server.BaseUrl();

    Answer version = Get(base + "/ch/P.version");
    EXPECT_EQ(version.status, 200);
    EXPECT_NE(version.headers.find("Cache-Control: no-cache"), std::string::npos);
    Answer full = Get(base + "/ch/a.bundle");
    EXPECT_EQ(full.body, data);
    EXPECT_NE(full.headers.find("immutable"), std::string::npos);
    size_t tag = full.headers.find("ETag: ");
    ASSERT_NE(tag, std::string::npos);
    std::string etag = full.headers.substr(tag + 6, full.headers.find("\r\n", tag) - tag - 6);

    struct Case {
        std::vector<std::string> headers;
        long status;
        std::string body;
    } cases[] = {
        {{"Range: bytes=10-"}, 206, data.substr(10)},
        {{"Range: bytes=2-4"}, 206, "234"},
        {{"Range: bytes=10-", "If-Range: " + etag}, 206, data.substr(10)},
        {{"Range: bytes=10-", "If-Range: \"other\""}, 200, data},
        {{"Range: bytes=20-"}, 416, ""},
        // Suffix ranges: the last N bytes, all of them when N exceeds the size; N = 0 is empty.
        {{"Range: bytes=-3"}, 206, "hij"},
        {{"Range: bytes=-50"}, 206, data},
        {{"Range: bytes=-0"}, 416, ""},
        // Open and closed ranges; a last byte past the end is cut to the end.
        {{"Range: bytes=0-"}, 206, data},
        {{"Range: bytes=19-19"}, 206, "j"},
        {{"Range: bytes=18-99"}, 206, "ij"},
        // A first byte after the last one, or past the end, cannot be satisfied.
        {{"Range: bytes=5-3"}, 416, ""},
        {{"Range: bytes=25-30"}, 416, ""},
        // Numbers beyond 64 bits: a first byte that large is past the end; a last byte is cut.
        {{"Range: bytes=99999999999999999999999-"}, 416, ""},
        {{"Range: bytes=3-99999999999999999999999"}, 206, data.substr(3)},
        {{"Range: bytes=-99999999999999999999999"}, 206, data},
        // One range only is served: several ranges, other units and malformed ranges get the file.
        {{"Range: bytes=0-1,3-4"}, 200, data},
        {{"Range: items=0-1"}, 200, data},
        {{"Range: bytes=abc"}, 200, data},
        {{"Range: bytes=-"}, 200, data},
        {{"Range: bytes=1-2x"}, 200, data},
    };
    for (const Case& c : cases) {
        Answer a = Get(base + "/ch/a.bundle", c.headers);
        EXPECT_EQ(a.status, c.status) << c.headers[0];
        EXPECT_EQ(a.body, c.body) << c.headers[0];
    }
    EXPECT_NE(Get(base + "/ch/a.bundle", {"Range: bytes=2-4"}).headers.find("Content-Range: bytes 2-4/20"),
              std::string::npos);
    for (const char* path : {"/../etc/passwd", "/ch/%2e%2e/%2e%2e/etc/passwd", "/ch/missing", "/ch"}) {
        EXPECT_EQ(Get(base + path).status, 404) << path;
    }
    server.Stop();
    fs::remove_all(root);
}

}  // namespace
