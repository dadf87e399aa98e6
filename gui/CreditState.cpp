/*
 * Turns the credits text into lines and scrolls them over a cleared screen until a key press or
 * the end of the text. init fills the lines, font and music once; enter rewinds the scroll, update
 * moves it and tests for the end, and render draws from the same scroll value. The step between
 * text lines in render and the sum in endScroll must agree, or the credits end too early or too
 * late. Both ways out go through finish.
 */
#include "gui/CreditState.h"

#include "core/Kernel.h"
#include "core/Stream.h"
#include "gui/Draw2D.h"
#include "gui/MenuPicture.h"
#include "gui/MenuState.h"
#include "render/GL.h"
#include "states/SDLBootState.h"

namespace zv {

namespace {

constexpr char creditsFont[] = "base/interface/cvlfont_noglow.tga";
constexpr char creditsMusic[] = "base/interface/menu/menu_music.ogg";
constexpr float lineSize = 0.055f;
// Pixels of a picture per unit of the 2D space.
constexpr float picturePixels = 1500.0f;

} // namespace

// Takes one line per pass and moves start past its line feed. An empty line still gives an entry
// with empty text, which render shows as a gap one line high.
std::vector<CreditEntry> parseCreditsText(const std::string& text) {
    std::vector<CreditEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        CreditEntry e;
        if (end == std::string::npos) {
            // A last line without its line feed is plain text.
            e.text = text.substr(start);
            entries.push_back(std::move(e));
            break;
        }
        e.text = text.substr(start, end - start);
        start = end + 1;
        if (!e.text.empty() && e.text[0] == '#') {
            e.heading = true;
            e.text.erase(0, 1);
        }
        // The "#" is already gone here, so a heading can name a picture too: "#base/a.tga" gives
        // the path "base/a.tga".
        if (e.text.find(".tga") != std::string::npos) {
            // The path ends at the last "a" (a carriage return goes with the
            // rest of the tail).
            e.picture = e.text.substr(0, e.text.find_last_of('a') + 1);
            e.text = e.picture;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string demoCreditsText() {
    return "#CINDERVALE\n"
           "\n"
           "base/interface/credits/credits_logo.tga\n"
           "\n"
           "#Lead Design\n"
           "Maren Halloway\n"
           "Tobias Krenn\n"
           "\n"
           "#Engine Programming\n"
           "Dorian Pell\n"
           "Yusuf Amberley\n"
           "Colm Fairweather\n"
           "\n"
           "#Art Direction\n"
           "Rosalind Teague\n"
           "\n"
           "#Environments\n"
           "Piet Oosterbaan\n"
           "Nadia Sorel\n"
           "\n"
           "#Animation\n"
           "Ewan Castellane\n"
           "Hana Morrow\n"
           "\n"
           "#Sound and Music\n"
           "Odette Lunde\n"
           "Rafael Quist\n"
           "\n"
           "#Production\n"
           "Sybil Ashdown\n"
           "\n"
           "#Testing\n"
           "Bram Okonjo\n"
           "Tilde Marsh\n"
           "\n"
           "#Thanks for playing\n";
}

bool CreditState::endsCredits(const InputEvent& event) {
    // Only the low 16 bits are compared with the codes below; anything above them is masked off.
    const std::int32_t code = event.inputCode & 0xFFFF;
    if (code == 6 || code == 7 || (code >= 30 && code <= 38))
        return false;
    // A release, reported with a value of 0, does not count as a press.
    return event.value > 0.5f;
}

float CreditState::endScroll(std::size_t lineCount, float size, float cellRatio) {
    // Render steps half a size, divided by the cell ratio, per text line. For 40 text lines at
    // size 0.055 and ratio 1 that is 1.1 units; the result is -1.6, which puts the end of the text
    // half a screen above the top edge.
    return -((size * static_cast<float>(lineCount) / cellRatio) + 1.0f) * 0.5f;
}

void CreditState::parseCredits(const std::string& path) {
    lines.clear();
    FileReadStream in(path);
    if (!in.isOpen())
        return;
    std::string text;
    readStringInto(in, text);
    in.close();
    // The loop keeps the returned vector alive until it ends, so the texts can be moved out of its
    // entries.
    for (CreditEntry& e : parseCreditsText(text)) {
        CreditLine line;
        line.heading = e.heading;
        line.text = std::move(e.text);
        if (!e.picture.empty()) {
            line.image = loadMenuPicture(e.picture, path.c_str());
            // A picture that does not load shows its path.
            if (line.image.isValid())
                line.text.clear();
        }
        lines.push_back(std::move(line));
    }
}

void CreditState::init() {
    BaseState::init();
    parseCredits(creditsPath);
    font = getFont(creditsFont, true);
    music = loadSoundEffect(creditsMusic, false);
    // Without the music the credits still run; enter, leave and update make the same test.
    if (music.isValid()) {
        music->setLoop(true);
        music->setFlat(true);
        music->setRelative(true);
        music->music = true;
        music->setEcho(false);
    }
}

void CreditState::enter() {
    BaseState::enter();
    if (InputTranslator* input = getInputTranslator())
        input->reset();
    // One is the bottom edge of the 2D space, so the first line starts just below the screen.
    scroll = 1.0f;
    if (music.isValid()) {
        music->fadeIn(2.0f);
        music->play();
    }
}

void CreditState::leave() {
    if (music.isValid())
        music->cancel();
    BaseState::leave();
}

void CreditState::finish() {
    velk::Kernel* kernel = velk::Kernel::instance();
    // The switch comes first, then the menu is told which page to show. The cast gives null when
    // no state of that name and type is found, and the page is then left alone.
    kernel->switchTo("MenuState");
    if (auto* menu = dynamic_cast<MenuState*>(kernel->findState("MenuState")))
        MenuState::showMainPage(menu);
}

void CreditState::update(double dt) {
    const float seconds = static_cast<float>(dt);
    bool pressed = false;
    if (InputTranslator* input = getInputTranslator()) {
        input->pump();
        for (const InputEvent& event : *input)
            pressed = pressed || endsCredits(event);
    }
    if (pressed) {
        finish();
        // Returning here keeps finish from running a second time below in the same update.
        return;
    }
    if (music.isValid())
        music->updateAtOrigin(seconds);
    // One unit is a screen height, so the 2.6 units from 1.0 down to -1.6 take 39 seconds.
    scroll -= seconds / 15.0f;
    // The size is the one render last set on the font; the fallbacks keep the end reachable
    // without a font, when no lines are drawn.
    const float size = font.isValid() ? font->getSize() : lineSize;
    const float ratio = font.isValid() ? font->getCellRatio() : 1.0f;
    if (scroll < endScroll(lines.size(), size, ratio))
        finish();
}

void CreditState::render() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The 2D space over the whole display, y down.
    const float aspect = begin2D();
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);

    if (font.isValid()) {
        font->setSize(lineSize);
        // The step from one text line to the next: 0.0275 at a cell ratio of 1. endScroll uses the
        // same half size.
        const float r = (lineSize / font->getCellRatio()) * 0.5f;
        float y = scroll;
        for (const CreditLine& line : lines) {
            glPushMatrix();
            if (line.image.isValid()) {
                const float w = static_cast<float>(line.image->getWidth()) / picturePixels;
                const float h = static_cast<float>(line.image->getHeight()) / picturePixels;
                // A picture gets one step of space above and one below, so it moves y by h + 2r. A
                // picture 750 pixels wide is drawn 0.5 units wide.
                y += r;
                glTranslatef(aspect * 0.5f, y, 0.0f);
                glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
                glEnable(GL_TEXTURE_2D);
                line.image->bind();
                // v runs from 1 at the top to 0 at the bottom, because y points down here.
                drawTexturedQuad(-w / 2, 0.0f, w / 2, h, 0.0f, 1.0f, 1.0f, 0.0f);
                glDisable(GL_TEXTURE_2D);
                y += h + r;
            } else {
                const float width = font->measureWidth(std::string_view(line.text));
                glTranslatef(aspect * 0.5f - width / 2, y, 0.0f);
                y += r;
                if (line.heading)
                    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
                else
                    glColor4f(0.6f, 0.6f, 0.6f, 1.0f);
                // The font's pen stays where the previous line ended, and the matrix already
                // places this line, so the pen must go back to zero.
                font->resetCursor();
                font->draw(line.text);
            }
            glPopMatrix();
        }
    }

    // The bands come after the text so that they cover it. Each is opaque black at the screen edge
    // and fully transparent 0.14 units further in; blending must still be on for the fade.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (const auto& [edge, inner] : {std::pair{0.0f, 0.14f}, std::pair{1.0f, 0.86f}}) {
        glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
        glVertex2f(0.0f, edge);
        glVertex2f(aspect, edge);
        glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
        glVertex2f(aspect, inner);
        glVertex2f(0.0f, inner);
    }
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Restores the enable flags saved after begin2D, then end2D takes back the matrices, undoing
    // the setup in reverse order.
    glPopAttrib();
    end2D();
    if (swapBuffersHook)
        swapBuffersHook();
}

} // namespace zv
