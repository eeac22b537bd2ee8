#pragma once
// AudioSystem: the engine's sound output and audio clock (one per process).
//
//   Engine::AudioSystem::Start(Engine::AudioOutput::Auto);   // executables, at start-up
//   Engine::AudioSystem::Start(Engine::AudioOutput::Offline); // tests, then:
//   std::vector<float> heard = Engine::AudioSystem::RenderOffline(4800);  // 0.1 s, stereo
//
// It owns the mixer and the sink that drives it. Until Start is called the first use starts
// the null sink, so the clock runs in real time even without a device. dspTime() is the
// mixer's frame counter in seconds: scheduled starts (AudioSource::PlayScheduled) are exact to
// the sample against it. Once a frame (LateUpdate stage) it places 3D voices against the
// active AudioListener, hands on commands the queue could not take, and frees clip data the
// mixer no longer reads.
//
// Threads: everything here is main-thread only except dspTime() and SampleClock(), which any
// thread may read. The audio thread only runs AudioMixer::Render. Runtime::ResetForTests
// stops the sink (joining its thread) and frees the mixer.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSink.h"

namespace Engine {

class AudioSource;
class AudioListener;

class AudioSystem {
public:
    // (Re)starts the output; returns the output in use (Auto gives Device or Null).
    static AudioOutput Start(AudioOutput output);
    static AudioOutput Output();
    static double dspTime();
    static std::uint64_t SampleClock();

    // Offline output only (logs an error and renders silence otherwise): renders frames of
    // 48 kHz stereo, interleaved.
    static void RenderOffline(float* out, int frames);
    static std::vector<float> RenderOffline(int frames);

    // The per-frame step (also run by the stage hook).
    static void Update();
    static AudioMixer& Mixer();

    // For AudioSource and AudioListener (main thread).
    static int Epoch();  // changes at every reset, so stale voice ids are not reused
    static int AcquireVoice(AudioSource* source);  // -1 when every voice is taken
    static void ReleaseVoice(int voice, AudioSource* source);
    static std::uint64_t Send(const AudioCommand& command);  // its sequence number
    // Keeps clip data alive until the mixer has applied every command sent so far.
    static void Retire(std::shared_ptr<const AudioClipData> data);
    static std::uint64_t CommandsProcessed();
    static void AddListener(AudioListener* listener);
    static void RemoveListener(AudioListener* listener);
    static AudioListener* ActiveListener();
};

}  // namespace Engine
