#pragma once
// Helpers for listening to the offline output: test clips and level measurements.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace AudioTest {

// A mono clip holding `value` in every sample (a level that is easy to hear back).
inline std::shared_ptr<Engine::AudioClip> ConstantClip(float seconds, float value = 0.5f, int rate = 48000) {
    return Engine::AudioClip::Create(
        "constant", 1, rate,
        std::vector<float>(static_cast<size_t>(seconds * static_cast<float>(rate)), value));
}

// Mean absolute level of one channel (0 left, 1 right) over frames [from, to) of a stereo buffer.
inline float Level(const std::vector<float>& stereo, size_t from, size_t to, int channel = 0) {
    if (to <= from) return 0;
    double sum = 0;
    for (size_t f = from; f < to; ++f)
        sum += std::fabs(stereo[f * 2 + static_cast<size_t>(channel)]);
    return static_cast<float>(sum / static_cast<double>(to - from));
}

// Index of the first frame whose left sample is not zero; -1 when all are.
inline long FirstSound(const std::vector<float>& stereo) {
    for (size_t f = 0; f * 2 < stereo.size(); ++f)
        if (stereo[f * 2] != 0.0f) return static_cast<long>(f);
    return -1;
}

}  // namespace AudioTest
