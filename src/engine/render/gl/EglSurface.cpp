// Off-screen GL ES 3 context on Mesa's surfaceless EGL platform: no window system, no pixel
// buffer; the renderer's frame-buffer object is the only target. llvmpipe serves it on
// machines without a GPU, which is what tests and CI use.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "engine/render/gl/GlSurface.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace Engine::Render::Gl {
namespace {

std::string EglError(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", eglGetError());
    return std::string(what) + " failed (EGL error " + code + ")";
}

// The surfaceless display is initialised once and kept for the process: contexts come and go
// with each Open and Close (every GL object goes with its context), while the driver stays
// loaded. Terminating it per test reloads the driver each time, which is slow and leaves the
// driver's own one-time allocations without a module for leak reports to name.
EGLDisplay SharedDisplay(std::string* error) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY) return display;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        if (error) *error = "EGL has no eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY) {
        if (error) *error = EglError("the surfaceless EGL display");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(candidate, &major, &minor)) {
        if (error) *error = EglError("eglInitialize");
        return EGL_NO_DISPLAY;
    }
    display = candidate;
    return display;
}

class EglSurface final : public GlSurface {
public:
    ~EglSurface() override {
        if (m_display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
        eglReleaseThread();
    }

    bool Open(int width, int height, std::string* error) {
        m_size = {width, height};
        m_display = SharedDisplay(error);
        if (m_display == EGL_NO_DISPLAY) return false;
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail(error, EglError("eglBindAPI"));
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(m_display, configAttributes, &config, 1, &count) || count < 1)
            return Fail(error, "EGL offers no GL ES 3 configuration without a surface");
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                            EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_context == EGL_NO_CONTEXT) return Fail(error, EglError("eglCreateContext (GL ES 3.0)"));
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return Fail(error, EglError("eglMakeCurrent without a surface"));
        return true;
    }

    const char* Kind() const override { return "offscreen"; }
    Vector2Int DrawableSize() const override { return m_size; }
    void RequestSize(int width, int height) override { m_size = {width, height}; }
    void Present(GLuint, int, int) override { glFlush(); }

private:
    static bool Fail(std::string* error, std::string why) {
        if (error) *error = std::move(why);
        return false;
    }
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    Vector2Int m_size;
};

}  // namespace

std::unique_ptr<GlSurface> CreateEglSurface(int width, int height, std::string* error) {
    auto surface = std::make_unique<EglSurface>();
    if (!surface->Open(width, height, error)) return nullptr;
    return surface;
}

}  // namespace Engine::Render::Gl
