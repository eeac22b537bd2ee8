/*
 * Drives a circular hole in an image's material towards a target rectangle. ResetTarget measures
 * the target and the canvas, writes the centre and a wide starting radius, and Update then shrinks
 * that radius frame by frame. The two share current, the radius last set, and diameter, the radius
 * to reach.
 */
#include "ui/Guide.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/SceneReader.h"
#include "engine/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"
#include "ui/EventPermeate.h"
#include "ui/UIRoot.h"

namespace Core {

void Guide::Awake() {
    if (!m_img) m_img = GetComponent<Engine::Image>();
    if (Engine::Image* image = m_img.Get()) {
        if (!image->material) image->material = std::make_shared<Engine::Material>("Guide");
        material = image->material;
    }
    // Comes after the material is set, because ResetTarget writes the centre and radius into it.
    if (target) ResetTarget();
}

Engine::Canvas* Guide::FindCanvas() const {
    if (Engine::Canvas* canvas = UIRoot::UICanvas()) return canvas;
    const Engine::Canvas* own = gameObject()->GetComponentInParent<Engine::Canvas>();
    return own ? own->rootCanvas() : nullptr;
}

Engine::Vector2 Guide::WorldToCanvasPos(const Engine::Canvas* canvas, Engine::Vector3 world) {
    Engine::Vector2 position;
    const auto* rect = canvas->gameObject()->rectTransform();
    Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        rect, world.xy(), canvas->GetComponent<Engine::Camera>(), position);
    return position;
}

void Guide::ResetTarget(Engine::RectTransform* newTarget) {
    target = newTarget;
    ResetTarget();
}

void Guide::ResetTarget() {
    Engine::RectTransform* rect = target.Get();
    if (!rect) return;
    // Done before the canvas check, so presses follow the new target even when no canvas is found
    // and the hole stays as it was.
    if (auto* permeate = GetComponent<EventPermeate>()) permeate->target = rect->gameObject();
    const Engine::Canvas* canvas = FindCanvas();
    if (!canvas || !canvas->gameObject()->rectTransform()) return;
    rect->GetWorldCorners(corners);
    // Despite its name this is a radius, half the diagonal: a target measuring 60 by 80 on the
    // canvas gives 50.
    diameter = (WorldToCanvasPos(canvas, corners[2]) - WorldToCanvasPos(canvas, corners[0])).magnitude() / 2;
    const float x = corners[0].x + (corners[3].x - corners[0].x) / 2;
    const float y = corners[0].y + (corners[1].y - corners[0].y) / 2;
    const Engine::Vector2 center = WorldToCanvasPos(canvas, Engine::Vector3(x, y, 0));
    if (material) material->SetVector("_Center", Engine::Vector4(center.x, center.y, 0, 0));
    // Reuses corners for the canvas, so everything needed from the target's corners has to be
    // computed above.
    canvas->gameObject()->rectTransform()->GetWorldCorners(corners);
    // The farthest canvas corner sets the radius that uncovers everything: 500 for a centred
    // target on an 800 by 600 canvas. The maximum starts from the present value, so this step
    // never shrinks the hole.
    for (const Engine::Vector3& corner : corners)
        current = std::max((WorldToCanvasPos(canvas, corner) - center).magnitude(), current);
    if (material) material->SetFloat("_Silder", current);
}

void Guide::Update() {
    const float value =
        Engine::Mathf::SmoothDamp(current, diameter, yVelocity, SMOOTH_TIME, Engine::Time::deltaTime());
    // Once the step no longer changes the radius noticeably, the material is left alone.
    if (Engine::Mathf::Approximately(value, current)) return;
    current = value;
    if (material) material->SetFloat("_Silder", current);
}

// Switches only the image; Update goes on moving the radius meanwhile.
void Guide::ImgEnabled(bool enabled) {
    if (Engine::Image* image = m_img.Get()) image->SetEnabled(enabled);
}

void Guide::SetImageColor(bool /*isClaer*/) {
    if (Engine::Image* image = m_img.Get()) image->color = Engine::Color(0, 0, 0, 0);
}

void Guide::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "m_img", m_img);
    reader.Link(fields, "target", target);
}

}  // namespace Core
