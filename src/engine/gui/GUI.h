#pragma once
// GUI: the immediate-mode GUI, headless. Behaviours draw in OnGUI (the GUI stage of the
// frame); what they draw is recorded as overlay items that the developer tool, a screenshot
// or a test can read back. Positions are GUI coordinates: screen pixels with the origin at
// the top left. The list of a frame is emptied just before that frame's GUI stage (in
// LateUpdate), so between frames Labels() holds what the last GUI stage drew. Runtime::
// ResetForTests empties it. Main thread only.
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/Text.h"

namespace Engine {

struct GUIStyleState {
    Color textColor = Color::black();
};

struct GUIStyle {
    int fontSize = 0;  // 0: the default font size
    TextAnchor alignment = TextAnchor::UpperLeft;
    GUIStyleState normal;
};

struct OverlayLabel {
    Rect position;
    std::string text;
    int fontSize = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    Color color;
    int frame = 0;  // Time::frameCount when drawn
};

class GUI {
public:
    static void Label(Rect position, std::string text);
    static void Label(Rect position, std::string text, const GUIStyle& style);
    static const std::vector<OverlayLabel>& Labels();
};

}  // namespace Engine
