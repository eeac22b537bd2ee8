/*
 * Drains the pending GL errors into the log, giving each one its hex code, its symbolic name and
 * the caller's label, and tells the caller whether there were none.
 */
#include "engine/render/gl/GlApi.h"

#include <cstdio>
#include <string>

#include "engine/Log.h"

namespace Engine::Render::Gl {

namespace {
const char* ErrorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        default:
            return "unknown";
    }
}
}  // namespace

bool CheckErrors(const char* where) {
    bool clean = true;
    // A lost context can report errors forever; a handful is all a log needs.
    for (int i = 0; i < 8; ++i) {
        // Each call returns one recorded error and clears it, so an error left by earlier,
        // unchecked calls is reported under this label too.
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        clean = false;
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", error);
        Debug::LogError(std::string("GL error ") + code + " (" + ErrorName(error) + ") at " + where);
    }
    return clean;
}

}  // namespace Engine::Render::Gl
