#pragma once
// AudioSink: where the mixer's blocks go. One sink drives the mixer at a time (AudioSystem
// owns it): the sound device (SdlAudioSink), a real-time null sink that advances the clock
// without a device (NullAudioSink), or an offline sink that renders on request (tests).
namespace Engine {

enum class AudioOutput {
    Auto = 0,     // the sound device when one opens, otherwise the null sink
    Device = 1,   // the sound device only (no output at all when it does not open)
    Null = 2,     // real-time clock, no device
    Offline = 3,  // nothing plays until AudioSystem::RenderOffline
};

const char* AudioOutputName(AudioOutput output);

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual AudioOutput kind() const = 0;
};

}  // namespace Engine
