/*
 * Plays a timed intro of fading captions: two centred texts, a title image and blocks of credits,
 * with music. Building fills one list of items whose times all count on a single clock. Each
 * frame, the update advances that clock, drops items that have ended and decides whether the
 * screen is blacked out; drawing then shows the remaining items that have started. Update must
 * therefore run before draw in a frame, and its false result, given once the list is empty, tells
 * the caller that the sequence is over.
 */
#include "gui/CaptionSequence.h"

#include "core/Translation.h"
#include "gui/Draw2D.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

// Times are on the sequence clock and must not decrease from start to end, since the fades are
// worked out from the gaps between them.
struct Timing {
    float start, fadeInEnd, fadeOutStart, end, x, y;
};

// The credits blocks: each starts as the one before begins to fade out, on
// the other side of the screen.
constexpr Timing creditTimings[] = {
    {18.0f, 19.0f, 24.0f, 25.0f, 0.03f, 0.56f}, {24.0f, 25.0f, 30.0f, 31.0f, 0.85f, 0.56f},
    {30.0f, 31.0f, 35.0f, 36.0f, 0.03f, 0.56f}, {35.0f, 36.0f, 40.0f, 41.0f, 0.88f, 0.56f},
    {40.0f, 41.0f, 46.5f, 47.5f, 0.03f, 0.56f}, {46.5f, 47.5f, 50.5f, 51.5f, 0.86f, 0.56f},
};

CaptionItem textItem(const std::u16string& text, const Ref<Font>& font, const Timing& t, bool centred,
                     bool clear) {
    CaptionItem item;
    item.isText = true;
    item.centred = centred;
    item.text = text;
    item.font = font;
    item.start = t.start;
    item.fadeInEnd = t.fadeInEnd;
    item.fadeOutStart = t.fadeOutStart;
    item.end = t.end;
    item.x = t.x;
    item.y = t.y;
    item.clearScreen = clear;
    return item;
}

} // namespace

const std::vector<std::u16string>& openingCredits() {
    static const std::vector<std::u16string> blocks = {
        u"Lead Design\n  Maren Halloway\n  Tobias Krenn\n\nStory\n  Ilse Varga",
        u"Engine Programming\n  Dorian Pell\n  Yusuf Amberley\n  Colm Fairweather",
        u"Art Direction\n  Rosalind Teague\n\nEnvironments\n  Piet Oosterbaan\n  Nadia Sorel",
        u"Animation\n  Ewan Castellane\n  Hana Morrow\n\nEffects\n  Lucan Briggs",
        u"Sound and Music\n  Odette Lunde\n  Rafael Quist\n\nVoices\n  The Harrowgate Players",
        u"Production\n  Sybil Ashdown\n\nTesting\n  Bram Okonjo\n  Tilde Marsh",
    };
    return blocks;
}

// Fade-out is tested first, then fade-in, with full opacity between. For the title (11, 13.9, 17,
// 18), time 12.45 gives 0.5 and 17.25 gives 0.75. The inner checks avoid dividing by zero when a
// fade has no length. Before start the result would be negative, so draw skips such items.
float CaptionItem::alphaAt(float t) const {
    if (t > fadeOutStart)
        return end > fadeOutStart ? 1.0f - (t - fadeOutStart) / (end - fadeOutStart) : 0.0f;
    if (t < fadeInEnd)
        return fadeInEnd > start ? (t - start) / (fadeInEnd - start) : 1.0f;
    return 1.0f;
}

// For text that is not centred, x only picks a side: 0.85, 0.86 and 0.88 all give aspect - 0.28,
// while 0.03 gives 0.04.
float CaptionItem::textX(float aspect, float width) const {
    if (centred)
        return aspect * 0.5f - width * 0.5f;
    return x > 0.5f ? aspect - 0.28f : 0.04f;
}

Ref<CaptionSequence> CaptionSequence::create() {
    Ref<CaptionSequence> sequence(new CaptionSequence);
    sequence->buildIntro();
    return sequence;
}

void CaptionSequence::buildIntro() {
    items.clear();
    // Fonts draw through the context; without one the texts have no font and
    // draw nothing.
    Ref<Font> font = sdlHasCurrentGLContext() ? getFont(captionfiles::font, true) : Ref<Font>();
    if (font.isValid()) {
        font->setSize(0.05f);
        font->setSpacing(0.08f);
        font->setFontLineSpacing(0.5f);
    }
    items.push_back(textItem(getTranslation(messageTable, "intro_ostrel"), font,
                             Timing{0.0f, 1.0f, 4.0f, 5.0f, 0.5f, 0.5f}, true, true));
    items.push_back(textItem(getTranslation(messageTable, "intro_Zorvane"), font,
                             Timing{5.5f, 6.5f, 9.5f, 10.5f, 0.5f, 0.5f}, true, true));

    CaptionItem title;
    title.isImage = true;
    title.image = getTexture(captionfiles::title, false);
    if (title.image.isValid()) {
        title.image->setRectangle();
        if (sdlHasCurrentGLContext())
            title.image->contextUpload(false);
    }
    title.start = 11.0f;
    title.fadeInEnd = 13.9f;
    title.fadeOutStart = 17.0f;
    title.end = 18.0f;
    title.clearScreen = true;
    items.push_back(title);

    const std::vector<std::u16string>& blocks = openingCredits();
    // Blocks and timings pair up by index, so a new credits block needs its own row in
    // creditTimings or this reads past the array.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        items.push_back(textItem(blocks[i], font, creditTimings[i], false, false));

    music = loadSoundEffect(captionfiles::music, false);
    musicStarted = false;
    // Starting below zero gives a lead-in of black before the first text, which starts at 0.
    time = -1.0f;
    clearScreen = false;
}

bool CaptionSequence::update(float dt) {
    if (items.empty())
        return false;
    // Worked out afresh from the remaining items, including those not yet started, so black holds
    // through the gaps between captions. Once the title has gone, only credits remain and whatever
    // was drawn earlier shows behind them.
    clearScreen = false;
    time += dt;
    if (!musicStarted) {
        if (music.isValid()) {
            music->setVolume(1.0f);
            music->setRelative(true);
            music->play();
            music->setLoudness(3752.0f);
        }
        // Set even when the music failed to load, so the start is tried only once.
        musicStarted = true;
    }
    for (std::size_t i = 0; i < items.size();) {
        // An item removed now still holds the screen black for this frame.
        if (items[i].clearScreen)
            clearScreen = true;
        // Erasing moves the next item into position i, so the index advances only when nothing is
        // removed.
        if (time > items[i].end)
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    return true;
}

void CaptionSequence::draw() {
    if (items.empty())
        return;
    if (clearScreen) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    const float aspect = begin2D();
    glActiveTexture(GL_TEXTURE0);
    glPushAttrib(GL_ENABLE_BIT);
    for (const CaptionItem& item : items) {
        if (item.start > time)
            continue;
        glPushMatrix();
        const float alpha = item.alphaAt(time);
        if (item.isText) {
            if (item.font.isValid()) {
                Font& font = *item.font;
                font.resetCursor();
                glTranslatef(item.textX(aspect, item.centred ? font.measureWidth(item.text) : 0.0f), item.y,
                             0.0f);
                glEnable(GL_BLEND);
                glColor4f(1.0f, 1.0f, 1.0f, alpha);
                font.resetCursor();
                font.drawText(item.text);
                glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
                glDisable(GL_BLEND);
            }
        } else if (item.isImage && item.image.isValid() && item.image->getHeight() > 0) {
            glTranslatef(item.x * aspect, item.y, 0.0f);
            glEnable(GL_BLEND);
            glEnable(GL_TEXTURE_RECTANGLE_ARB);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            item.image->bind();
            const float W = static_cast<float>(item.image->getWidth());
            const float H = static_cast<float>(item.image->getHeight());
            // The image fills the full height and keeps its proportions: at 1024 by 512, r is 2,
            // so with an aspect of 1.6 it spans -0.2 to 1.8 and is cut off equally at both sides.
            const float r = W / H;
            const float x0 = aspect * 0.5f - r * 0.5f, x1 = aspect * 0.5f + r * 0.5f;
            glColor4f(1.0f, 1.0f, 1.0f, alpha);
            // In texels: the image's last row at the top.
            drawTexturedQuad(x0, 0.0f, x1, 1.0f, 0.0f, H - 1.0f, W - 1.0f, 0.0f);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glDisable(GL_TEXTURE_RECTANGLE_ARB);
            glDisable(GL_BLEND);
        }
        glPopMatrix();
    }
    glPopAttrib();
    end2D();
}

} // namespace zv
