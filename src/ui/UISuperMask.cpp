/*
 * Keeps the mask's world bounds up to date and hands them to the materials of the particle
 * renderers below it. A size change runs the base mask first, then Refresh, which measures the
 * corners before writing the material properties.
 */
#include "ui/UISuperMask.h"

#include "core/LogValue.h"
#include "core/Logger.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/render/ParticleSystemRenderer.h"

namespace Core {

void UISuperMask::OnRectTransformDimensionsChange() {
    Mask::OnRectTransformDimensionsChange();
    Refresh();
}

void UISuperMask::GetWorldCorners() {
    Engine::RectTransform* rect = rectTransform();
    // Without a rectangle the previous bounds stay in place and Refresh still writes them.
    if (!rect) return;
    rect->GetWorldCorners(m_Corners);
    const float minX = m_Corners[0].x;
    const float minY = m_Corners[0].y;
    const float maxX = m_Corners[2].x;
    const float maxY = m_Corners[2].y;
    using Engine::Mathf::Approximately;
    // Nearly equal bounds return early, so m_Last* keeps the last differing bounds and nothing is
    // logged.
    if (Approximately(minX, m_MinX) && Approximately(minY, m_MinY) && Approximately(maxX, m_MaxX) &&
        Approximately(maxY, m_MaxY))
        return;
    m_LastminX = m_MinX;
    m_LastminY = m_MinY;
    m_LastmaxX = m_MaxX;
    m_LastmaxY = m_MaxY;
    m_MinX = minX;
    m_MinY = minY;
    m_MaxX = maxX;
    m_MaxY = maxY;
    Logger::Log("MinX:" + FloatText(m_MinX, true) + ",MaxX:" + FloatText(m_MaxX, true) +
                ",MinY:" + FloatText(m_MinY, true) + ",MaxY:" + FloatText(m_MaxY, true));
}

void UISuperMask::Refresh() {
    GetWorldCorners();
    // This engine always runs as the game, so the materials are always updated.
    for (Engine::ParticleSystemRenderer* renderer :
         gameObject()->GetComponentsInChildren<Engine::ParticleSystemRenderer>(true)) {
        // Written even when the bounds did not change, so renderers added since the last call get
        // them too.
        const auto& material = renderer->sharedMaterial;
        if (!material) continue;
        material->SetFloat("_MinX", m_MinX);
        material->SetFloat("_MinY", m_MinY);
        material->SetFloat("_MaxX", m_MaxX);
        material->SetFloat("_MaxY", m_MaxY);
    }
}

}  // namespace Core
