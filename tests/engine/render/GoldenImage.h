#pragma once
// Golden-image comparison for render tests: a frame (bottom row first) against
// tests/engine/render/golden/<name>.png, with a tolerance that survives driver rounding (a
// pixel differs when a channel is off by more than 8; up to 0.2% of the pixels may differ).
// On a mismatch the actual frame and a diff image (differing pixels red) go to
// $QOV_TEST_ARTIFACTS (or the temp folder). With QOV_UPDATE_GOLDENS=1 the golden is written
// from the frame instead and the comparison passes.
#include <string>
#include <vector>

#include "engine/Math.h"

namespace QovTest {

struct GoldenResult {
    bool matches = false;
    int differing = 0;
    std::string message;
};

// Compares without writing anything (for the checks that a frame must differ).
GoldenResult CompareFrames(const std::vector<Engine::Color32>& expected,
                           const std::vector<Engine::Color32>& actual, int width, int height);
GoldenResult CompareWithGolden(const std::string& name, const std::vector<Engine::Color32>& frame, int width,
                               int height);
std::vector<Engine::Color32> LoadGolden(const std::string& name, int width, int height);

}  // namespace QovTest
