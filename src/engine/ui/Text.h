#pragma once
// Text: a UI text label. `isLanguage` marks the text as a localisation key, so that the UI
// helpers replace it with its translation.
#include <string>

#include "engine/ui/Graphic.h"

namespace Engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
public:
    std::string text;
    bool isLanguage = false;
    int fontSize = 14;
    std::string font = "Arial";
    TextAnchor alignment = TextAnchor::UpperLeft;

    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
