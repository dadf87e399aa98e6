/*
 * Draws overlay lines through one font handle that the single static drawer keeps. loadFont must
 * come first, or writeLine draws nothing. begin saves the GL state and homes the pen, each
 * writeLine leaves the pen on the next line, and end restores the state.
 */
#include "states/SoundOverlayText.h"

#include <string>

#include "states/TextFont.h"
#include "gui/Draw2D.h"
#include "render/GL.h"

namespace zv {

namespace {

class FontSoundDebugText final : public SoundDebugText {
public:
    void loadFont(const char* fileName, float charHeight) override {
        mFont = getTextFont(fileName, false);
        if (mFont.isValid())
            mFont->setSize(charHeight);
    }
    void begin() override {
        begin2D();
        // These two bits cover the enables and the blend function changed below.
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        if (mFont.isValid())
            mFont->resetCursor();
    }
    void setColor(float r, float g, float b, float a) override { glColor4f(r, g, b, a); }
    void writeLine(std::string_view text) override {
        if (mFont.isNull())
            return;
        // The added line end is what moves the pen down.
        std::string line(text);
        line += '\n';
        mFont->draw(line);
    }
    void end() override {
        glPopAttrib();
        end2D();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }

private:
    Ref<TextFont> mFont;
};

} // namespace

SoundDebugText& soundOverlayText() {
    static FontSoundDebugText text;
    return text;
}

} // namespace zv
