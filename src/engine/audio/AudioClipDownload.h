#pragma once
// AudioClipDownload: an audio clip fetched from the web (HTTP or HTTPS only) through libcurl.
//
//   auto download = Engine::AudioClipDownload::Start(url);
//   source->SetClip(download->clip());          // Loading: silent until the data arrives
//   ... co_yield Engine::WaitUntil{[download] { return download->isDone(); }};
//
// The transfer runs on the process's HTTP loop (Engine::HttpLoop), the decoding on one decoder
// thread shared by all downloads; the result reaches the clip on the main thread
// (Runtime::PostToMainThread), after which isDone() is true and the clip is Loaded, or Failed
// with error() saying why (HTTP status, transfer failure, bad bytes). Bodies above kMaxBytes
// are refused. Other URL schemes are refused at once. Runtime::ResetForTests drops running
// transfers and stops the decoder; no earlier download finishes after it.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"

namespace Engine {

class AudioClipDownload {
public:
    static constexpr std::size_t kMaxBytes = 64u << 20;
    // clipName: the clip's name; empty takes the last part of the URL's path.
    static std::shared_ptr<AudioClipDownload> Start(const std::string& url, std::string clipName = "");

    const std::shared_ptr<AudioClip>& clip() const { return m_clip; }
    bool isDone() const { return m_done; }
    const std::string& error() const { return m_error; }
    const std::string& url() const { return m_url; }

    // Main thread: the worker's result.
    void Finish(std::shared_ptr<const AudioClipData> data, std::string error);

private:
    std::string m_url;
    std::shared_ptr<AudioClip> m_clip;
    bool m_done = false;
    std::string m_error;
};

}  // namespace Engine
