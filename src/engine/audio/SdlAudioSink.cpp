/*
 * Opens an SDL sound device whose callback pulls blocks from the mixer; closing it in the
 * destructor ends the callbacks.
 */
#include "engine/audio/SdlAudioSink.h"

#include <SDL.h>

namespace Engine {

std::unique_ptr<SdlAudioSink> SdlAudioSink::Open(AudioMixer& mixer, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) {
            *error = std::string("SDL audio does not start: ") + SDL_GetError();
        }
        return nullptr;
    }
    std::unique_ptr<SdlAudioSink> sink(new SdlAudioSink(mixer));
    SDL_AudioSpec want{};
    want.freq = kAudioSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kAudioChannels;
    want.samples = 256;
    want.callback = &SdlAudioSink::Callback;
    // SDL keeps this raw pointer, so the sink sits on the heap and its address survives the
    // return.
    want.userdata = sink.get();
    SDL_AudioSpec have{};
    sink->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
    if (sink->m_device == 0) {
        if (error) {
            *error = std::string("no sound device opens: ") + SDL_GetError();
        }
        // m_device is 0 here, so the destructor skips its own quit and the successful init is
        // matched once.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // A device opens paused; callbacks start here.
    SDL_PauseAudioDevice(sink->m_device, 0);
    return sink;
}

SdlAudioSink::~SdlAudioSink() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioSink::Callback(void* user, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioSink*>(user);
    // length is in bytes: 2048 at 8 bytes per stereo frame gives 256 frames.
    self->m_mixer.Render(reinterpret_cast<float*>(stream),
                         length / static_cast<int>(sizeof(float) * kAudioChannels));
}

}  // namespace Engine
