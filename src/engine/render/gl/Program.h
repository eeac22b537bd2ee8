#pragma once
// Program: a linked GLSL ES 3.00 program. A compile or link failure is logged with the
// driver's message and the source line it points at ("sprite.frag line 12: <the line>"),
// and leaves the program invalid (nothing is drawn with it). Main thread, context current.
#include <string>

#include "engine/render/gl/GlApi.h"

namespace Engine::Render::Gl {

class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    bool Build(const std::string& name, const char* vertexSource, const char* fragmentSource);
    void Release();
    bool valid() const { return m_id != 0; }
    GLuint id() const { return m_id; }
    GLint Uniform(const char* name) const { return glGetUniformLocation(m_id, name); }

private:
    GLuint m_id = 0;
};

// The log of a failed compile, with the source line each "0:LINE(COL)" or "0:LINE:" mention
// points at appended; exposed for tests.
std::string DescribeShaderLog(const std::string& name, const std::string& log, const char* source);

}  // namespace Engine::Render::Gl
