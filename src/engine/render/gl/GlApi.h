#pragma once
// GlApi: the OpenGL ES 3.0 entry points the renderer uses, and its error check. Only files of
// src/engine/render/gl include this header: no GL call happens anywhere else, and all of them
// run on the main thread while a context is current.
#include <GLES3/gl3.h>

namespace Engine::Render::Gl {

// Logs every pending GL error as "GL error 0x0502 (GL_INVALID_OPERATION) at <where>"; true when
// there was none. Called after each group of calls that can fail, never per draw.
bool CheckErrors(const char* where);

}  // namespace Engine::Render::Gl
