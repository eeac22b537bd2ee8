#pragma once
// Camera: projects between world space and screen pixels (origin lower left).
// The view looks along +z from the camera's position; rotation is not applied. Orthographic
// cameras show 2 * orthographicSize world units of height; perspective cameras fieldOfView
// degrees vertically. Screen points carry in z the distance along the view axis.
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Engine {

class Camera : public Behaviour {
public:
    bool orthographic = true;
    float orthographicSize = 5;
    float fieldOfView = 60;  // degrees, vertical
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    int depth = 0;
    // What the camera clears before it draws (drawing order: cameras by depth).
    enum class ClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
    ClearFlags clearFlags = ClearFlags::SolidColor;
    Color backgroundColor{0.192157f, 0.301961f, 0.474510f, 1};
    int cullingMask = -1;  // bit per GameObject layer; the camera draws objects whose bit is set

    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    float aspect() const;
    // World units of view height at a distance along the view axis.
    float ViewHeightAt(float distance) const;

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main();

    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
