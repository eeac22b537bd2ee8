/*
 * Smooths the frame time in Update and draws it as milliseconds and frames per second in OnGUI.
 */
#include "ui/FPSDisplay.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/Object.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gui/GUI.h"

namespace Core {
namespace {
// Rounds half away from zero to `decimals` places, as the label's number formats do.
std::string Fixed(double value, int decimals) {
    // Handled before the arithmetic because printf would spell these values differently.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Rounding first matters for ties: 62.5 with no decimals becomes 63, while printf alone
    // typically gives 62.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
    std::string text = buffer;
    // A small negative value such as -0.04 rounds to "-0.0" and loses its sign here.
    if (text == "-0" || text == "-0.0") text.erase(0, 1);
    return text;
}
}  // namespace

// A zero frame time, as before the first Update, gives "0.0 ms (Infinity fps)".
std::string FPSDisplay::FormatText(float deltaTime) {
    const double msec = static_cast<double>(deltaTime) * 1000.0;
    const double fps =
        deltaTime != 0 ? 1.0 / static_cast<double>(deltaTime) : std::numeric_limits<double>::infinity();
    return Fixed(msec, 1) + " ms (" + Fixed(fps, 0) + " fps)";
}

void FPSDisplay::Awake() {
    Engine::Object::DontDestroyOnLoad(gameObject());
}

void FPSDisplay::Update() {
    // Starting from 0, two frames of 0.02 s give 0.002 and then 0.0038.
    deltaTime += (Engine::Time::unscaledDeltaTime() - deltaTime) * 0.1f;
}

void FPSDisplay::OnGUI() {
    const int w = Engine::Screen::width();
    const int h = Engine::Screen::height();
    Engine::GUIStyle style;
    style.alignment = Engine::TextAnchor::UpperLeft;
    // A height of 1080 gives 2160 / 100 = 21 pixels.
    const int labelHeight = h * 2 / 100;  // integer arithmetic, as the label is laid out
    style.fontSize = labelHeight;
    style.normal.textColor = Engine::Color::white();
    const Engine::Rect rect{0, 0, static_cast<float>(w), static_cast<float>(labelHeight)};
    Engine::GUI::Label(rect, FormatText(deltaTime), style);
}

}  // namespace Core
