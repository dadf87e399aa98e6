/*
 * Swaps a fixed set of GL function pointers for hooks that log each call as text and pass it on to
 * the driver. The constructor saves the current pointers and installs the hooks, and the
 * destructor puts the saved ones back. In between, a hook reaches the live recorder through one
 * static pointer, and the test reads the lines back whole or by prefix. One macro generates the
 * hooks and a second lists their names for installing and removing, so a new entry point has to be
 * added to both. The saved and driver pointers are globals shared by all recorders, so recorders
 * should not overlap.
 */
#pragma once
// A recording layer around the GL entry points the material code calls.
//
// libepoxy reaches every GL function through a writable global pointer
// (glEnable is epoxy_glEnable). While a GLRecorder lives, those pointers of
// the functions below lead through hooks that write one line per call
// ("glBlendFunc(770,771)") and then call the driver's function, so tests see
// exactly which calls a bind made without changing the code under test. The
// driver's functions come from the current context (epoxy's own pointer may
// still be its resolver, which would call back through the hook).

#include "render/GL.h"

#include <SDL2/SDL.h>

#include <sstream>
#include <string>
#include <vector>

namespace zv::test {

class GLRecorder {
public:
    GLRecorder();
    ~GLRecorder();
    // The destructor rewrites global function pointers, so a copy going out of scope would unhook
    // GL while the first recorder was still in use.
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    // This is a reference to the live list: later GL calls extend it and clear() empties it.
    // callsTo() returns copies instead.
    const std::vector<std::string>& calls() const { return mCalls; }
    void clear() { mCalls.clear(); }
    // The calls whose line starts with the prefix.
    std::vector<std::string> callsTo(const std::string& prefix) const {
        std::vector<std::string> found;
        // The prefix is compared with the whole line, so "glUniform1f" finds both glUniform1fARB
        // and glUniform1fvARB calls. Ending it with the bracket, as in "glUniform1fARB(", picks
        // one function.
        for (const std::string& call : mCalls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        return found;
    }

    // Static because the hooks are plain functions with GL's own signatures and have no recorder
    // to call it on.
    static void record(const char* name, std::initializer_list<double> args) {
        if (!sActive)
            return;
        std::ostringstream line;
        line << name << '(';
        bool first = true;
        for (double a : args) {
            // Default stream formatting keeps six significant digits: 771 stays "771", 0.5 stays
            // "0.5" and 0.12345678 becomes "0.123457".
            line << (first ? "" : ",") << a;
            first = false;
        }
        line << ')';
        sActive->mCalls.push_back(line.str());
    }

private:
    static inline GLRecorder* sActive = nullptr;
    std::vector<std::string> mCalls;
};

namespace gl_hooks {

// One hook per entry point: real is the driver's function.
#define ZV_GL_HOOK(fn, params, args, ...)                                                                    \
    inline decltype(epoxy_##fn) real_##fn = nullptr;                                                         \
    inline decltype(epoxy_##fn) saved_##fn = nullptr;                                                        \
    inline void hook_##fn params {                                                                           \
        GLRecorder::record(#fn, {__VA_ARGS__});                                                              \
        real_##fn args;                                                                                      \
    }

// Each use gives the name, the parameter list, the arguments passed on and the values logged. The
// logged values can differ from the arguments: a program handle is written as 1 or 0 for set or
// none, the vector hooks write the count but only the first vector, and the 4x4 matrix hook writes
// elements 0, 5, 10 and 12 to 15. The array hooks read through v before the driver does, so it
// must point to at least one full element.
ZV_GL_HOOK(glEnable, (GLenum cap), (cap), double(cap))
ZV_GL_HOOK(glDisable, (GLenum cap), (cap), double(cap))
ZV_GL_HOOK(glBlendFunc, (GLenum s, GLenum d), (s, d), double(s), double(d))
ZV_GL_HOOK(glAlphaFunc, (GLenum f, GLclampf r), (f, r), double(f), double(r))
ZV_GL_HOOK(glUseProgramObjectARB, (GLhandleARB p), (p), double(p != 0))
ZV_GL_HOOK(glBindTexture, (GLenum t, GLuint n), (t, n), double(t), double(n))
ZV_GL_HOOK(glActiveTexture, (GLenum u), (u), double(u))
ZV_GL_HOOK(glUniform1iARB, (GLint l, GLint v), (l, v), double(l), double(v))
ZV_GL_HOOK(glUniform1fARB, (GLint l, GLfloat a), (l, a), double(l), double(a))
ZV_GL_HOOK(glUniform2fARB, (GLint l, GLfloat a, GLfloat b), (l, a, b), double(l), double(a), double(b))
ZV_GL_HOOK(glUniform3fARB, (GLint l, GLfloat a, GLfloat b, GLfloat c), (l, a, b, c), double(l), double(a),
           double(b), double(c))
ZV_GL_HOOK(glUniform4fARB, (GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (l, a, b, c, d), double(l),
           double(a), double(b), double(c), double(d))
ZV_GL_HOOK(glUniform1fvARB, (GLint l, GLsizei n, const GLfloat* v), (l, n, v), double(l), double(n),
           double(v[0]))
ZV_GL_HOOK(glUniform2fvARB, (GLint l, GLsizei n, const GLfloat* v), (l, n, v), double(l), double(n),
           double(v[0]), double(v[1]))
ZV_GL_HOOK(glUniform3fvARB, (GLint l, GLsizei n, const GLfloat* v), (l, n, v), double(l), double(n),
           double(v[0]), double(v[1]), double(v[2]))
ZV_GL_HOOK(glUniform4fvARB, (GLint l, GLsizei n, const GLfloat* v), (l, n, v), double(l), double(n),
           double(v[0]), double(v[1]), double(v[2]), double(v[3]))
ZV_GL_HOOK(glUniformMatrix3fvARB, (GLint l, GLsizei n, GLboolean t, const GLfloat* v), (l, n, t, v), double(l),
           double(n), double(t), double(v[0]), double(v[1]), double(v[2]), double(v[3]), double(v[4]),
           double(v[5]), double(v[6]), double(v[7]), double(v[8]))
ZV_GL_HOOK(glUniformMatrix4fvARB, (GLint l, GLsizei n, GLboolean t, const GLfloat* v), (l, n, t, v), double(l),
           double(n), double(t), double(v[0]), double(v[5]), double(v[10]), double(v[12]), double(v[13]),
           double(v[14]), double(v[15]))
ZV_GL_HOOK(glBlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a), double(r), double(g),
           double(b), double(a))
ZV_GL_HOOK(glMatrixMode, (GLenum m), (m), double(m))
ZV_GL_HOOK(glLoadIdentity, (), (), )

#undef ZV_GL_HOOK

#define ZV_GL_HOOKED(X)                                                                                      \
    X(glEnable)                                                                                              \
    X(glDisable)                                                                                             \
    X(glBlendFunc)                                                                                           \
    X(glAlphaFunc) X(glUseProgramObjectARB) X(glBindTexture) X(glActiveTexture) X(glUniform1iARB)            \
        X(glUniform1fARB) X(glUniform2fARB) X(glUniform3fARB) X(glUniform4fARB) X(glUniform1fvARB)           \
            X(glUniform2fvARB) X(glUniform3fvARB) X(glUniform4fvARB) X(glUniformMatrix3fvARB)             \
                X(glUniformMatrix4fvARB) X(glBlendColor) X(glMatrixMode) X(glLoadIdentity)

} // namespace gl_hooks

// The context under test must be current here, since the driver's functions are looked up now and
// kept for the recorder's lifetime.
inline GLRecorder::GLRecorder() {
    using namespace gl_hooks;
// Saving comes before the overwrite, or the destructor would restore the hook itself. The # and ##
// operators use fn unexpanded, so the lookup asks for "glEnable" although that name is a macro for
// epoxy_glEnable. When the lookup finds nothing, the pointer is left alone and calls to that
// function go unrecorded.
#define ZV_INSTALL(fn)                                                                                       \
    saved_##fn = epoxy_##fn;                                                                                 \
    real_##fn = reinterpret_cast<decltype(real_##fn)>(SDL_GL_GetProcAddress(#fn));                           \
    if (real_##fn)                                                                                           \
        epoxy_##fn = hook_##fn;
    ZV_GL_HOOKED(ZV_INSTALL)
#undef ZV_INSTALL
    sActive = this;
}

// The recorded lines go with the recorder, so tests must read them before it leaves scope.
inline GLRecorder::~GLRecorder() {
    using namespace gl_hooks;
// No check for a hook is needed, because the pointer was saved whether or not one was installed.
#define ZV_REMOVE(fn) epoxy_##fn = saved_##fn;
    ZV_GL_HOOKED(ZV_REMOVE)
#undef ZV_REMOVE
    sActive = nullptr;
}

} // namespace zv::test
