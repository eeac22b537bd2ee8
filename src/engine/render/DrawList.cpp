/*
 * Collects a frame as vertices, indices into them, and commands that each cover a run of indices.
 * CommandFor decides whether new geometry extends the last command or opens another; as geometry
 * is only appended at the end, the indices of a command stay contiguous.
 */
#include "engine/render/DrawList.h"

#include <algorithm>

namespace Engine::Render {

void DrawList::Clear() {
    m_vertices.clear();
    m_indices.clear();
    m_commands.clear();
    m_retained.clear();
}

void DrawList::AddClear(bool color, bool depthStencil, Color clearColor) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Clear;
    c.clearColor = color;
    c.clearDepthStencil = depthStencil;
    c.color = clearColor;
    m_commands.push_back(c);
}

DrawCommand& DrawList::CommandFor(const DrawState& state) {
    // Only the last command is compared, which keeps the draw order: states A, B, A give three
    // commands, not two.
    if (m_commands.empty() || m_commands.back().kind != DrawCommand::Kind::Draw ||
        !(m_commands.back().state == state)) {
        DrawCommand c;
        c.state = state;
        c.firstIndex = static_cast<std::uint32_t>(m_indices.size());
        m_commands.push_back(c);
    }
    return m_commands.back();
}

void DrawList::AddQuad(const DrawState& state, const Vertex (&corners)[4]) {
    std::copy(std::begin(corners), std::end(corners), AddQuad(state));
}

// The returned pointer holds only until vertices are next added or cleared, since the array may
// then move.
Vertex* DrawList::AddQuad(const DrawState& state) {
    DrawCommand& c = CommandFor(state);
    const size_t base = m_vertices.size();
    m_vertices.resize(base + 4);
    const size_t first = m_indices.size();
    m_indices.resize(first + 6);
    std::uint32_t* index = m_indices.data() + first;
    const auto b = static_cast<std::uint32_t>(base);
    // Two triangles share the lower-left to upper-right diagonal: base 8 gives 8, 9, 10 and 8, 10,
    // 11.
    index[0] = b, index[1] = b + 1, index[2] = b + 2, index[3] = b, index[4] = b + 2, index[5] = b + 3;
    c.indexCount += 6;
    return m_vertices.data() + base;
}

void DrawList::AddMesh(const DrawState& state, const Vertex* vertices, size_t vertexCount,
                       const std::uint16_t* indices, size_t indexCount) {
    if (vertexCount == 0 || indexCount == 0) return;
    DrawCommand& c = CommandFor(state);
    const auto base = static_cast<std::uint32_t>(m_vertices.size());
    m_vertices.insert(m_vertices.end(), vertices, vertices + vertexCount);
    // Whole triangles only; one with an index past the vertices is dropped (callers validate).
    std::uint32_t added = 0;
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        for (size_t k = 0; k < 3; ++k)
            m_indices.push_back(base + indices[i + k]);
        added += 3;
    }
    // The command was chosen before the triangles were checked, so it can end up with no indices;
    // DrawCallCount leaves such commands out.
    c.indexCount += added;
}

void DrawList::Retain(const std::shared_ptr<const Texture2D>& texture) {
    if (!texture) return;
    // Only a repeat of the last texture is skipped: A, A, B, A is stored as A, B, A.
    if (!m_retained.empty() && m_retained.back() == texture) return;
    m_retained.push_back(texture);
}

size_t DrawList::DrawCallCount() const {
    return static_cast<size_t>(std::count_if(m_commands.begin(), m_commands.end(), [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::Draw && c.indexCount > 0;
    }));
}

}  // namespace Engine::Render
