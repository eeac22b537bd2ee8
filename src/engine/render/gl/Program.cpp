/*
 * Builds GL programs from GLSL text and turns a driver's complaints into logs that quote the
 * source lines at fault. Build compiles both stages through Compile, links them and keeps the
 * program id only on success. A failed compile goes through DescribeShaderLog, which uses
 * SourceLine to fetch the lines the driver mentions.
 */
#include "engine/render/gl/Program.h"

#include <regex>
#include <sstream>
#include <vector>

#include "engine/Log.h"

namespace Engine::Render::Gl {
namespace {

std::string SourceLine(const char* source, int line) {
    std::istringstream in(source ? source : "");
    std::string text;
    for (int i = 1; std::getline(in, text); ++i)
        if (i == line) return text;
    return {};
}

GLuint Compile(const std::string& name, GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length can be 0, so the buffer holds at least one NUL for c_str() to stop at.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    Debug::LogError(DescribeShaderLog(name, log.c_str(), source));
    glDeleteShader(shader);
    return 0;
}

}  // namespace

std::string DescribeShaderLog(const std::string& name, const std::string& log, const char* source) {
    std::string out = "shader " + name + " does not compile: " + log;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\0'))
        out.pop_back();
    // Captures the number after the first colon: both "0:12(5):" and "0:12:" give 12.
    static const std::regex mention(R"(\b\d+:(\d+)(?:\(\d+\))?:)");
    std::vector<int> lines;
    for (std::sregex_iterator it(log.begin(), log.end(), mention), end; it != end; ++it) {
        const int line = std::stoi((*it)[1].str());
        // A line named by several errors is quoted once, in order of first mention.
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    for (int line : lines)
        out += "\n  " + name + " line " + std::to_string(line) + ": " + SourceLine(source, line);
    return out;
}

Program::~Program() {
    Release();
}

void Program::Release() {
    if (m_id) glDeleteProgram(m_id);
    m_id = 0;
}

bool Program::Build(const std::string& name, const char* vertexSource, const char* fragmentSource) {
    // Dropping the old program first means a failed rebuild leaves id 0 rather than the previous
    // program.
    Release();
    const GLuint vs = Compile(name + ".vert", GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = Compile(name + ".frag", GL_FRAGMENT_SHADER, fragmentSource);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Locations take effect at link time, so they must be bound before glLinkProgram. Fixed
    // numbers let one vertex layout fit each program built here.
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 1, "aUv");
    glBindAttribLocation(program, 2, "aColor");
    glBindAttribLocation(program, 3, "aParam");
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        Debug::LogError("program " + name + " does not link: " + std::string(log.c_str()));
        glDeleteProgram(program);
        return false;
    }
    m_id = program;
    return true;
}

}  // namespace Engine::Render::Gl
