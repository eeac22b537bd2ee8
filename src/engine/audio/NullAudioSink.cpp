/*
 * Drives the mixer from its own thread at the pace of the steady clock and discards the sound; the
 * constructor starts the thread and the destructor stops and joins it. The printable names of the
 * output kinds are here too.
 */
#include "engine/audio/NullAudioSink.h"

#include <chrono>

#include "engine/Log.h"

namespace Engine {

const char* AudioOutputName(AudioOutput output) {
    switch (output) {
        case AudioOutput::Auto:
            return "auto";
        case AudioOutput::Device:
            return "device";
        case AudioOutput::Null:
            return "null";
        case AudioOutput::Offline:
            return "offline";
    }
    return "unknown";
}

NullAudioSink::NullAudioSink(AudioMixer& mixer)
    : m_mixer(mixer), m_buffer(static_cast<size_t>(kBlockFrames) * kAudioChannels) {
    // Started in the body, once the buffer and stop flag that Run uses exist.
    m_thread = std::thread([this] { RunReportingUnhandled([this] { Run(); }); });
}

NullAudioSink::~NullAudioSink() {
    m_stop.store(true, std::memory_order_relaxed);
    m_thread.join();
}

void NullAudioSink::Run() {
    using Clock = std::chrono::steady_clock;
    // 256 frames at 48 kHz last about 5.33 ms.
    const auto block = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(kBlockFrames) / kAudioSampleRate));
    auto next = Clock::now();
    while (!m_stop.load(std::memory_order_relaxed)) {
        m_mixer.Render(m_buffer.data(), kBlockFrames);
        // Adding to the deadline, not to the current time, keeps sleep errors from building up.
        next += block;
        const auto now = Clock::now();
        // After a stall (a suspended process, a slow machine) the clock does not race to catch up.
        if (next < now - 8 * block) {
            next = now;
        }
        std::this_thread::sleep_until(next);
    }
}

}  // namespace Engine
