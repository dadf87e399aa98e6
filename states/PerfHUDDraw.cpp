// The performance display drawn through GL, and its GL timer queries.

#include "states/PerfHUDDraw.h"

#include <cstring>

#include "states/TextFont.h"
#include "gui/Draw2D.h"
#include "gui/Font.h"
#include "render/GL.h"
#include "render/GLCaps.h"

namespace zv {

namespace {

// Mesa's tiling software rasteriser sorts a frame's triangles into screen
// tiles and draws the tiles one after another when the frame is flushed: an
// elapsed-time query there runs from the first tile's start of the pass to
// the last tile's end of it, across every other pass drawn in between, so
// its figures do not stay with the pass that did the work (the depot's mesh
// pass read 80 ms with the post chain on and 2 ms with it off). Even with the
// GPU finished before and after each pass, four equal passes of ten blended
// full-screen quads (33 ms each by the clock) read between 0.8 and 8 ms.
// Its queries are not used.
bool timerQueriesTellPassesApart() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return !(renderer && std::strstr(renderer, "llvmpipe"));
}

// The system backend with the current GL context's timer queries.
class GLPerfHUDBackend final : public SystemPerfHUDBackend {
public:
    bool hasTimerQueries() override { return glTimerQueriesUsed(); }
    std::uint32_t beginQuery() override {
        GLuint id = 0;
        glGenQueries(1, &id);
        glBeginQuery(GL_TIME_ELAPSED_EXT, id);
        return id;
    }
    void endQuery() override { glEndQuery(GL_TIME_ELAPSED_EXT); }
    bool isQueryAvailable(std::uint32_t id) override {
        GLint available = 0;
        glGetQueryObjectiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
        return available != 0;
    }
    std::int64_t readQuery(std::uint32_t id) override {
        GLint64 nanoseconds = 0;
        glGetQueryObjecti64vEXT(id, GL_QUERY_RESULT, &nanoseconds);
        return nanoseconds;
    }
    void deleteQuery(std::uint32_t id) override {
        const GLuint name = id;
        glDeleteQueries(1, &name);
    }
    void finishGpu() override { glFinish(); }
};

GLPerfHUDBackend glBackend;

class GLPainter final : public PerfOverlayPainter {
public:
    explicit GLPainter(TextFont& font) : mFont(font) {}
    void fillRect(float x, float y, float width, float height, const float rgba[4]) override {
        glColor4fv(rgba);
        glRectf(x, y, x + width, y + height);
    }
    void text(float x, float y, const float rgba[4], std::string_view text) override {
        glColor4fv(rgba);
        glPushMatrix();
        glTranslatef(x, y, 0.0f);
        mFont.resetCursor();
        mFont.draw(text);
        glPopMatrix();
    }

private:
    TextFont& mFont;
};

// Loaded on the first draw, kept to the end of the run.
Ref<TextFont> overlayFont;

} // namespace

bool glTimerQueriesUsed() {
    // The context, and so its renderer, stays for the run.
    static const bool usable = hasTimerQuery() && timerQueriesTellPassesApart();
    return usable;
}

void installGLPerfHUDBackend() {
    PerfHUD::setDefaultBackend(&glBackend);
}

void drawPerfHUD() {
    if (PerfHUD::level < 1 || PerfHUD::level > 3)
        return;
    if (overlayFont.isNull())
        overlayFont = getFont("base/interface/courier_tiny.tga", false);
    if (overlayFont.isNull())
        return;
    overlayFont->setSize(0.0153f);
    begin2D();
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Whatever the scene left on: the overlay lies over everything, and the
    // y-down projection turns its rectangles' winding round.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);

    GLPainter painter(*overlayFont);
    PerfHUD::paint(painter);

    glPopAttrib();
    end2D();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace zv
