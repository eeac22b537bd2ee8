/*
 * Connects main-thread callers to the mixer and to the sink that drives it. Commands are numbered
 * as they are sent and reach the mixer in that order, through a backlog when its queue is full.
 * The mixer's count of applied commands then tells when retired clip data can be freed and
 * released voices reused. The state sits in one AudioSystemState with its own epoch; functions
 * that go through State() also start the null sink if nothing was started.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "engine/FrameStage.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/NullAudioSink.h"
#include "engine/audio/OfflineAudioSink.h"
#include "engine/audio/SdlAudioSink.h"

namespace Engine {
namespace {

// Lives outside the state so that numbers go on rising across resets. The first state gets 1, so a
// new source's m_epoch of 0 matches none.
std::atomic<int> s_epochCounter{0};

// Whether this machine shows any sound service the device output could open: sound device
// nodes, a sound server's socket, or a driver the user named. Without one (containers, build
// machines) the automatic choice takes the null output at once, instead of letting the sound
// library probe every back end and print its failures on stderr.
bool SoundServiceVisible() {
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    std::error_code ec;
    if (std::filesystem::exists("/dev/snd", ec)) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::filesystem::path dir(runtime);
        return std::filesystem::exists(dir / "pulse/native", ec) ||
               std::filesystem::exists(dir / "pipewire-0", ec);
    }
    return false;
}

struct AudioSystemState {
    AudioSystemState() : epoch(++s_epochCounter) {
        owners.assign(AudioMixer::kMaxVoices, nullptr);
        // Filled from the top because AcquireVoice takes from the back: voice 0 goes out first.
        for (int v = AudioMixer::kMaxVoices - 1; v >= 0; --v) {
            freeVoices.push_back(v);
        }
        hook = Runtime::AddStageHook(FrameStage::LateUpdate, [] { AudioSystem::Update(); });
    }
    ~AudioSystemState() { sink.reset(); }  // joins the audio thread before the mixer goes

    std::unique_ptr<AudioMixer> mixer = std::make_unique<AudioMixer>();
    std::unique_ptr<AudioSink> sink;
    bool started = false;
    int epoch;
    int hook = 0;
    // Number of commands sent so far, and so the sequence number of the latest.
    std::uint64_t sent = 0;
    std::deque<AudioCommand> backlog;  // commands the full queue could not take yet
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const AudioClipData>>> retired;
    std::vector<int> freeVoices;
    std::vector<std::pair<std::uint64_t, int>> releasedVoices;  // free once the release is applied
    std::vector<AudioSource*> owners;
    std::vector<AudioListener*> listeners;
};
ServiceState<AudioSystemState> s_state;

AudioSystemState& State() {
    AudioSystemState& s = s_state.Get();
    if (!s.started) {
        AudioSystem::Start(AudioOutput::Null);
    }
    return s;
}

// Stops at the first command the queue refuses, which keeps the order.
void Flush(AudioSystemState& s) {
    while (!s.backlog.empty() && s.mixer->TrySubmit(s.backlog.front())) {
        s.backlog.pop_front();
    }
}

// The count is read once so both lists are judged alike. The second predicate also moves the voice
// to freeVoices: one released by command 7 returns once 7 or more are applied.
void Collect(AudioSystemState& s) {
    const std::uint64_t processed = s.mixer->CommandsProcessed();
    std::erase_if(s.retired, [processed](const auto& r) { return r.first <= processed; });
    std::erase_if(s.releasedVoices, [&](const auto& r) {
        if (r.first > processed) {
            return false;
        }
        s.freeVoices.push_back(r.second);
        return true;
    });
}

}  // namespace

AudioOutput AudioSystem::Start(AudioOutput output) {
    AudioSystemState& s = s_state.Get();
    // The old sink goes before a new one is made, so two never render the same mixer. The mixer
    // itself stays, so voices and the clock carry on across a restart.
    s.sink.reset();
    s.started = true;
    if (output == AudioOutput::Auto && !SoundServiceVisible()) {
        Debug::Log("Audio: no sound device or sound server on this machine; using the null output");
        s.sink = std::make_unique<NullAudioSink>(*s.mixer);
    } else if (output == AudioOutput::Auto || output == AudioOutput::Device) {
        std::string error;
        s.sink = SdlAudioSink::Open(*s.mixer, &error);
        if (!s.sink) {
            Debug::Log("Audio: " + error + (output == AudioOutput::Auto ? "; using the null output" : ""));
            if (output == AudioOutput::Auto) {
                s.sink = std::make_unique<NullAudioSink>(*s.mixer);
            }
        }
    } else if (output == AudioOutput::Null) {
        s.sink = std::make_unique<NullAudioSink>(*s.mixer);
    } else {
        s.sink = std::make_unique<OfflineAudioSink>(*s.mixer);
    }
    return Output();
}

AudioOutput AudioSystem::Output() {
    AudioSystemState& s = s_state.Get();
    return s.sink ? s.sink->kind() : AudioOutput::Device;
}

double AudioSystem::dspTime() {
    return static_cast<double>(SampleClock()) / kAudioSampleRate;
}

std::uint64_t AudioSystem::SampleClock() {
    return State().mixer->SamplesRendered();
}

void AudioSystem::RenderOffline(float* out, int frames) {
    AudioSystemState& s = State();
    auto* offline = dynamic_cast<OfflineAudioSink*>(s.sink.get());
    if (!offline) {
        Debug::LogError("Audio: RenderOffline needs the offline output");
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * kAudioChannels, 0.0f);
        return;
    }
    // Flushing before each block lets a backlog enter as rendering drains the queue: 600 frames
    // run as 256, 256 and 88, with a flush ahead of each.
    offline->Render(out, frames, [&s] { Flush(s); });
    Collect(s);
}

std::vector<float> AudioSystem::RenderOffline(int frames) {
    std::vector<float> out(static_cast<size_t>(std::max(frames, 0)) * kAudioChannels);
    RenderOffline(out.data(), std::max(frames, 0));
    return out;
}

void AudioSystem::Update() {
    AudioSystemState& s = State();
    // The listener is tracked before any source is placed, since UpdateSpatial reads its velocity.
    // Flush follows, so placement commands that went to the backlog get a try in the same frame.
    AudioListener* listener = ActiveListener();
    if (listener) {
        listener->Track(Time::unscaledDeltaTime());
    }
    for (AudioSource* source : s.owners) {
        if (source) {
            source->UpdateSpatial(listener);
        }
    }
    Flush(s);
    Collect(s);
}

AudioMixer& AudioSystem::Mixer() {
    return *s_state.Get().mixer;
}

int AudioSystem::Epoch() {
    return s_state.Get().epoch;
}

int AudioSystem::AcquireVoice(AudioSource* source) {
    AudioSystemState& s = State();
    // Picks up voices whose release was applied since the last frame, before reporting none free.
    Collect(s);
    if (s.freeVoices.empty()) {
        Debug::LogWarning("Audio: all " + std::to_string(AudioMixer::kMaxVoices) +
                          " voices are in use; this audio source stays silent");
        return -1;
    }
    const int voice = s.freeVoices.back();
    s.freeVoices.pop_back();
    s.owners[static_cast<size_t>(voice)] = source;
    return voice;
}

void AudioSystem::ReleaseVoice(int voice, AudioSource* source) {
    // A source may outlive the state; checking Exists() avoids building a new one just to release
    // into it.
    if (!s_state.Exists() || voice < 0 || voice >= AudioMixer::kMaxVoices) {
        return;
    }
    AudioSystemState& s = s_state.Get();
    if (s.owners[static_cast<size_t>(voice)] != source) {
        return;
    }
    s.owners[static_cast<size_t>(voice)] = nullptr;
    AudioCommand release;
    release.type = AudioCommandType::Release;
    release.voice = voice;
    // The voice waits here, not in freeVoices, until Collect sees its release applied.
    s.releasedVoices.emplace_back(Send(release), voice);
}

std::uint64_t AudioSystem::Send(const AudioCommand& command) {
    AudioSystemState& s = State();
    const std::uint64_t seq = ++s.sent;
    // A waiting backlog forces later commands behind it even when the queue has room; overtaking
    // would break both the order and the match between sequence numbers and the mixer's count.
    if (!s.backlog.empty() || !s.mixer->TrySubmit(command)) {
        s.backlog.push_back(command);
    }
    return seq;
}

void AudioSystem::Retire(std::shared_ptr<const AudioClipData> data) {
    if (!data || !s_state.Exists()) {
        return;
    }
    AudioSystemState& s = s_state.Get();
    // Tagged with the latest number, so the caller must first send the command that takes the data
    // away from the mixer. Collect then drops this reference on the main thread.
    s.retired.emplace_back(s.sent, std::move(data));
}

std::uint64_t AudioSystem::CommandsProcessed() {
    return State().mixer->CommandsProcessed();
}

void AudioSystem::AddListener(AudioListener* listener) {
    s_state.Get().listeners.push_back(listener);
}

void AudioSystem::RemoveListener(AudioListener* listener) {
    if (!s_state.Exists()) {
        return;
    }
    std::erase(s_state.Get().listeners, listener);
}

AudioListener* AudioSystem::ActiveListener() {
    // With several active listeners, the one added first wins.
    for (AudioListener* l : s_state.Get().listeners) {
        if (l->isActiveAndEnabled()) {
            return l;
        }
    }
    return nullptr;
}

}  // namespace Engine
