// A frame of the credits state with 300 lines (every tenth a heading,
// every fifth empty) beside the bare font doing the same lines' work:
// measure, place, pick the colour, draw. Both record into a GL display list
// (GL_COMPILE: the driver keeps the commands and draws nothing), so the
// figure is the state's own work over the font's. Runs in a hidden SDL2
// window and is skipped when no context can be made.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/BenchSmoke.h"
#include "gui/CreditState.h"
#include "gui/Font.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"

namespace {

std::vector<zv::CreditLine> creditLines() {
    std::vector<zv::CreditLine> lines;
    const char* names[] = {"Maren Halloway", "Tobias Krenn", "Dorian Pell", "Yusuf Amberley", "Ilse Varga"};
    for (int i = 0; i < benchsmoke::size(300, 20); ++i) {
        zv::CreditLine line;
        line.heading = i % 10 == 0;
        if (i % 5 != 4)
            line.text = line.heading ? "Engine Programming" : names[i % 5];
        lines.push_back(line);
    }
    return lines;
}

struct Scene {
    zv::test::GLTestContext context{64, 64};
    zv::Ref<zv::Font> font{new zv::Font};
    std::vector<zv::CreditLine> lines = creditLines();
    GLuint list = 0;
    Scene() {
        if (context.ok())
            list = glGenLists(1);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_CreditsFrame(benchmark::State& state) {
    Scene& s = scene();
    if (!s.list) {
        state.SkipWithError("no GL context");
        return;
    }
    zv::CreditState credits;
    credits.setFont(s.font);
    credits.getLines() = s.lines;
    for (auto _ : state) {
        glNewList(s.list, GL_COMPILE);
        credits.render();
        glEndList();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.lines.size()));
}
BENCHMARK(BM_CreditsFrame)->Apply(benchsmoke::minTime<300>);

void BM_BareFontLines(benchmark::State& state) {
    Scene& s = scene();
    if (!s.list) {
        state.SkipWithError("no GL context");
        return;
    }
    zv::Font& font = *s.font;
    for (auto _ : state) {
        glNewList(s.list, GL_COMPILE);
        float y = 1.0f;
        for (const zv::CreditLine& line : s.lines) {
            glPushMatrix();
            glTranslatef(0.66f - font.measureWidth(std::string_view(line.text)) / 2, y, 0.0f);
            y += 0.03f;
            glColor4f(0.6f, 0.6f, 0.6f, 1.0f);
            font.resetCursor();
            font.draw(line.text);
            glPopMatrix();
        }
        glEndList();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.lines.size()));
}
BENCHMARK(BM_BareFontLines)->Apply(benchsmoke::minTime<300>);

} // namespace
