// Animator property curves as data: evaluation between, on and outside the keys, the wrap
// modes at their edges, and what a curve document may not contain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/AnimationCurve.h"

namespace {
using Engine::AnimationCurve;
using Engine::Json;
using Engine::WrapMode;

// Checks curve evaluation, time wrapping and document reading as plain calls, with no engine
// started. This helper fills a curve directly and so goes past the checks in Read: its callers
// have to pass the keys in time order themselves. Evaluate is given times on the curve, while
// WrapTime is tested apart from it, as a function of time, clip length and mode.
AnimationCurve Curve(std::vector<Engine::Keyframe> keys,
                     AnimationCurve::Interpolation interpolation = AnimationCurve::Interpolation::Linear) {
    AnimationCurve curve;
    curve.keys = std::move(keys);
    curve.interpolation = interpolation;
    return curve;
}

TEST(AnimationCurve, EvaluatesBetweenOnAndOutsideItsKeys) {
    // 0 at 0.5 s, up to 10 at 1.5 s, a jump from 10 to 20 at 1.5 s, down to 0 at 2.5 s.
    const AnimationCurve linear = Curve({{0.5f, 0}, {1.5f, 10}, {1.5f, 20}, {2.5f, 0}});
    const AnimationCurve constant =
        Curve({{0.5f, 0}, {1.5f, 10}, {1.5f, 20}, {2.5f, 0}}, AnimationCurve::Interpolation::Constant);
    struct Case {
        float time, linear, constant;
    } cases[] = {
        {0.0f, 0, 0},                      // before the first key: its value
        {0.5f, 0, 0},                      // on the first key
        {1.0f, 5, 0},                      // half way up; a constant curve holds the earlier key
        {1.49f, 9.9f, 0}, {1.5f, 20, 20},  // on the jump: the later of the two keys
        {2.0f, 10, 20},   {2.5f, 0, 0},    // on the last key
        {9.0f, 0, 0},                      // after it: its value
    };
    // Both curves share the same keys, so each row shows the two interpolations at one time. At
    // 1.49 the linear curve has covered 0.99 of the way from 0 to 10, giving 9.9, while the
    // constant one still holds 0; at 2.0 they give 10 and 20.
    for (const Case& c : cases) {
        EXPECT_NEAR(linear.Evaluate(c.time), c.linear, 1e-4f) << "linear at " << c.time;
        EXPECT_NEAR(constant.Evaluate(c.time), c.constant, 1e-4f) << "constant at " << c.time;
    }
    EXPECT_EQ(Curve({{1, 7}}).Evaluate(0), 7) << "one key is a constant value";
}

TEST(AnimationCurve, WrapModesMapTheRunningTimeOntoTheClip) {
    struct Case {
        float time;
        WrapMode mode;
        float expected;
    } cases[] = {
        {0.5f, WrapMode::Clamp, 0.5f},     {2.0f, WrapMode::Clamp, 2.0f},    {3.5f, WrapMode::Clamp, 2.0f},
        {0.5f, WrapMode::Loop, 0.5f},      {2.5f, WrapMode::Loop, 0.5f},     {4.0f, WrapMode::Loop, 0.0f},
        {1.5f, WrapMode::PingPong, 1.5f},  {2.0f, WrapMode::PingPong, 2.0f}, {2.5f, WrapMode::PingPong, 1.5f},
        {4.0f, WrapMode::PingPong, 0.0f},  {4.5f, WrapMode::PingPong, 0.5f}, {0.0f, WrapMode::Loop, 0.0f},
        {-1.0f, WrapMode::PingPong, 0.0f},
    };
    // The clip is 2 s long. Loop starts over at each multiple, so 2.5 gives 0.5 and 4.0 gives 0,
    // while Clamp stays at 2. PingPong has a period of 4 s and runs backwards in its second half:
    // 2.5 gives 4 - 2.5 = 1.5. A negative time gives 0 and is not mirrored.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AnimationCurve::WrapTime(c.time, 2.0f, c.mode), c.expected)
            << "time " << c.time << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(AnimationCurve::WrapTime(5, 0, WrapMode::Loop), 0) << "a clip of no length stays at 0";
    // NaN compares unequal to everything, so this passes only if WrapTime replaces it with a real
    // 0.
    EXPECT_EQ(AnimationCurve::WrapTime(std::numeric_limits<float>::quiet_NaN(), 2, WrapMode::Loop), 0);
}

TEST(AnimationCurve, ReadsDocumentsAndRefusesWhatItCannotUse) {
    AnimationCurve curve;
    std::string error;
    ASSERT_TRUE(AnimationCurve::Read(
        Json::parse(R"({"path": "Box/Icon", "property": "color.a", "interpolation": "constant",
                        "keys": [[0, 1], [0.5, 0]]})"),
        curve, error))
        << error;
    EXPECT_EQ(curve.path, "Box/Icon");
    EXPECT_EQ(curve.property, Engine::AnimatedProperty::ColorA);
    EXPECT_EQ(curve.interpolation, AnimationCurve::Interpolation::Constant);
    ASSERT_EQ(curve.keys.size(), 2u);
    EXPECT_EQ(curve.keys[1].time, 0.5f);

    // Reads into the curve filled above, whose path was "Box/Icon": the empty path expected below
    // shows that a field missing from the document is reset, not kept from the earlier read.
    ASSERT_TRUE(AnimationCurve::Read(Json::parse(R"({"property": "active", "keys": [[0, 0], [1, 1]]})"),
                                     curve, error));
    EXPECT_EQ(curve.interpolation, AnimationCurve::Interpolation::Constant) << "on/off never interpolates";
    EXPECT_EQ(curve.path, "") << "no path: the animator's own object";

    // Each document is paired with a part of the message it must cause. 1e300 is finite as a
    // double but beyond the range of float, so it is refused as a value.
    const struct {
        const char* json;
        const char* error;
    } bad[] = {
        {R"([1, 2])", "must be an object"},
        {R"({"keys": [[0, 1]]})", "needs a 'property'"},
        {R"({"property": "colour.a", "keys": [[0, 1]]})", "unknown property 'colour.a'"},
        {R"({"property": "color.a", "interpolation": "cubic", "keys": [[0, 1]]})", "unknown interpolation"},
        {R"({"property": "color.a", "path": 3, "keys": [[0, 1]]})", "'path' must be text"},
        {R"({"property": "color.a"})", "needs 'keys'"},
        {R"({"property": "color.a", "keys": []})", "needs 'keys'"},
        {R"({"property": "color.a", "keys": [[0, 1, 2]]})", "must be [time, value]"},
        {R"({"property": "color.a", "keys": [["0", 1]]})", "must be [time, value]"},
        {R"({"property": "color.a", "keys": [[-1, 1]]})", "finite time of 0 or more"},
        {R"({"property": "color.a", "keys": [[0, 1e300]]})", "finite value"},
        {R"({"property": "color.a", "keys": [[1, 1], [0.5, 0]]})", "time order"},
    };
    for (const auto& c : bad) {
        // A copy that starts with the two keys read above, so a refused document that had cleared
        // or added keys would change the size. The error text is emptied for each row, or a
        // message from the row before could satisfy the check.
        AnimationCurve untouched = curve;
        error.clear();
        EXPECT_FALSE(AnimationCurve::Read(Json::parse(c.json), untouched, error)) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " gave: " << error;
        EXPECT_EQ(untouched.keys.size(), curve.keys.size()) << "a refused curve leaves the target alone";
    }
}

}  // namespace
