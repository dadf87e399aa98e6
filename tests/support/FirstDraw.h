#pragma once
// Helpers for tests about a draw's first time in a GL context.
//
// Mesa's software rasteriser feeds the first few immediate-mode batches
// (glBegin ... glEnd) of a context to the driver in one form and switches to
// another after about four of them; a program's code is made for the form
// in use at its draw. A test that reads what its first batches drew then
// depends on how many batches the context happened to take before it, and
// on whether the driver's disk cache already held that form's code. Sending
// a few empty batches first puts every test's draws in the form the game's
// frames use.
//
// primitivesSent counts what a piece of drawing handed the driver, whether
// it covered pixels or not: a warm-up that draws shapes of no size is seen
// by it. threadSeconds is the calling thread's processor time: a frame's
// cost without the time other work on a shared machine takes from it.

#include <ctime>
#include <utility>

#include "render/GL.h"

namespace zv::test {

// Empty batches that take the context past its first immediate-mode form.
inline void sendEmptyBatches(int count = 8) {
    for (int i = 0; i < count; ++i) {
        glBegin(GL_TRIANGLES);
        glEnd();
    }
}

// The primitives the drawing sent between its start and end.
template <class Draw> GLuint primitivesSent(Draw&& draw) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    std::forward<Draw>(draw)();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
}

// What one square of no size, the warm-ups' shape, counts as sent.
inline GLuint emptySquarePrimitives() {
    return primitivesSent([] {
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k)
            glVertex3f(0.0f, 0.0f, 0.0f);
        glEnd();
    });
}

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace zv::test
