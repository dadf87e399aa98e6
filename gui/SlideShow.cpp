/*
 * Parses a briefing's text into slides with timed layers and sounds, plus a list of objective
 * texts, and plays them back. load() fetches the text and readText() rebuilds the show from it;
 * start() then rewinds to the first slide. update() moves the slide's clock, starts sounds and the
 * speech and steps to the next slide, while draw() paints the layers for that clock and the
 * objectives on top. The translation export at the end runs the same parser without loading
 * resources, so both sides see the same objective texts.
 */
#include "gui/SlideShow.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

#include "character/AnimatedCharacter.h"
#include "character/Player.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextHash.h"
#include "core/Translation.h"
#include "gui/Font.h"
#include "platform/SdlWindow.h"
#include "render/AnimatedTexture.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEffect.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/Level.h"

namespace zv::gui {

namespace {

// A show's text is read from disk once per run; editing a briefing needs a
// restart.
std::map<std::string, std::string>& textCache() {
    // Keyed by the path as given, so two spellings of one file are read and kept separately.
    static std::map<std::string, std::string> cache;
    return cache;
}

bool readShowText(const std::string& path, std::string& text) {
    auto& cache = textCache();
    if (const auto found = cache.find(path); found != cache.end()) {
        text = found->second;
        return true;
    }
    // A failed open is not cached, so the next load tries the disk again.
    FileReadStream in(path);
    if (!in.isOpen())
        return false;
    text.clear();
    char buffer[4096];
    for (int n; (n = in.read(buffer, sizeof buffer)) > 0;) {
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        // The text ends at the first zero byte. Without one, zero is npos and substr takes the
        // whole chunk.
        const std::size_t zero = chunk.find('\0');
        text.append(chunk.substr(0, zero));
        if (zero != std::string_view::npos)
            break;
    }
    in.close();
    cache[path] = text;
    return true;
}

const std::string objectiveFontSheet = "base/interface/cvlfont_noglow_tiny.tga";

// Two private copies of the small font: one breaks the objective texts, the
// other draws them.
Ref<Font>& wrapFont() {
    // While the font fails to load, the next call tries again; once loaded it is kept for the run.
    static Ref<Font> font;
    if (font.isNull())
        font = getFont(objectiveFontSheet, false);
    return font;
}

Ref<Font>& drawFont() {
    static Ref<Font> font;
    if (font.isNull())
        font = getFont(objectiveFontSheet, false);
    return font;
}

// Bytes become code units of the same value, with no UTF-8 decoding. The unsigned cast matters
// where char is signed: 0xE9 must become 0x00E9, not 0xFFE9.
std::u16string widenBytes(const std::string& text) {
    std::u16string wide(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return wide;
}

// The words of a show, with the comments skipped before each keyword.
class ShowReader {
public:
    explicit ShowReader(const std::string& text) : mText(text) {}

    // Moves the reader past blanks and comments. When this returns false, the next keyword()
    // yields at least one character, so the parsing loops advance.
    bool atEnd() {
        skipBlanksAndComments();
        return mAt >= mText.size();
    }
    std::string keyword() {
        skipBlanksAndComments();
        return word();
    }
    // An operand: the next blank-delimited word.
    std::string word() {
        // Comments are not skipped here, so an operand that starts with "//" is taken as it
        // stands. At the end of the text the result is an empty word, which number() and count()
        // read as 0.
        while (mAt < mText.size() && isBlank(mText[mAt]))
            ++mAt;
        const std::size_t start = mAt;
        while (mAt < mText.size() && !isBlank(mText[mAt]))
            ++mAt;
        return mText.substr(start, mAt - start);
    }
    // A number that does not read as one counts as 0.
    float number() {
        const std::string w = word();
        return std::strtof(w.c_str(), nullptr);
    }
    // Zero, negative and unreadable numbers give 0, which keeps a minus sign from turning into a
    // huge unsigned count.
    std::uint32_t count() {
        const std::string w = word();
        const long n = std::strtol(w.c_str(), nullptr, 10);
        return n > 0 ? static_cast<std::uint32_t>(n) : 0u;
    }
    // A path in double quotes: the text between the first and the last
    // quote of the word.
    std::string path() {
        // The word ends at the first blank, so a path cannot contain spaces even inside quotes. A
        // word with a single quote is returned unchanged, quote included.
        const std::string w = word();
        const std::size_t first = w.find('"'), last = w.rfind('"');
        if (first == std::string::npos || last == first)
            return w;
        return w.substr(first + 1, last - first - 1);
    }

private:
    // The cast is needed because std::isspace has undefined behaviour for negative char values.
    static bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    void skipBlanksAndComments() {
        for (;;) {
            while (mAt < mText.size() && isBlank(mText[mAt]))
                ++mAt;
            // Loops until neither a blank nor a comment follows, since they may alternate. At the
            // end of the text compare() sees an empty piece and matches neither mark. An unclosed
            // block comment swallows the rest of the text.
            if (mText.compare(mAt, 2, "//") == 0) {
                const std::size_t end = mText.find('\n', mAt);
                mAt = end == std::string::npos ? mText.size() : end + 1;
            } else if (mText.compare(mAt, 2, "/*") == 0) {
                const std::size_t end = mText.find("*/", mAt + 2);
                mAt = end == std::string::npos ? mText.size() : end + 2;
            } else {
                return;
            }
        }
    }

    const std::string& mText;
    std::size_t mAt = 0;
};

// A word containing a slash or backslash does not match, whatever pathEquals() makes of it.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    return pathEquals(a, b) && a.find_first_of("/\\") == std::string::npos;
}

// A picture named by a show stays inside the game's folder, and its
// compressed copy is written only beside files under base/.
bool acceptPicturePath(const std::string& show, const std::string& picture) {
    if (isInsideGameRoot(picture))
        return true;
    errorLog.write("Slide show \"", show, "\": picture \"", picture, "\" lies outside the game's folder\n");
    return false;
}

// The test is exact: "Base/x.tga" and "./base/x.tga" do not count as lying under base/.
bool writesCache(const std::string& picture) {
    return picture.compare(0, 5, "base/") == 0;
}

} // namespace

// With fadeIn 1, show 3, fadeOut 8 and hide 10, time 2 gives 0.5, time 5 gives 1 and time 9 gives
// 0.5. Outside the visible span the ramps run below zero: time 0 gives -0.5 and time 11 gives
// -0.5. Callers must accept negative values.
float SlideLayer::alphaAt(float t) const {
    if (fadeOut < t) {
        if (fadeOut >= neverFades)
            return 1.0f;
        // A fade-out that takes no time has already ended.
        if (hide <= fadeOut)
            return 0.0f;
        return 1.0f - (t - fadeOut) / (hide - fadeOut);
    }
    if (t < show)
        return show > fadeIn ? (t - fadeIn) / (show - fadeIn) : (t < fadeIn ? -1.0f : 1.0f);
    return 1.0f;
}

SlideShow::SlideShow() = default;
SlideShow::~SlideShow() = default;

// The result says only whether the text could be read. Refused pictures and unknown words do not
// make it false.
bool SlideShow::load(const std::string& path, bool loadResources) {
    std::string text;
    const bool opened = readShowText(path, text);
    // A file that cannot be opened leaves the show empty.
    readText(path, opened ? text : std::string(), loadResources);
    return opened;
}

void SlideShow::readText(const std::string& path, const std::string& text, bool loadResources) {
    removeAllChildren();
    speechSpeaker.clear();
    speechSound.clear();
    speechDone = false;
    // currentSlide and slideTime are not reset here. start() rewinds them, and until then update()
    // and draw() clamp an index beyond the new list.
    slides.clear();
    objectives.clear();
    slideWidth = slideHeight = 512.0f;

    // Keywords that come before the first "slide" get a slide made for them. The reference holds
    // only until the list grows, so each keyword fetches it anew.
    const auto lastSlide = [this]() -> Slide& {
        if (slides.empty())
            slides.emplace_back();
        return slides.back();
    };
    // A layer keyword without a layer makes one with all four times 0.
    const auto lastLayer = [&]() -> SlideLayer& {
        Slide& slide = lastSlide();
        if (slide.layers.empty()) {
            // Left at these times the layer is opaque at time 0 and gone right after; later
            // keywords have to move its times.
            SlideLayer implicit;
            implicit.show = implicit.fadeOut = implicit.hide = 0.0f;
            slide.layers.push_back(implicit);
        }
        return slide.layers.back();
    };
    const auto lastSound = [&]() -> SlideSound& {
        Slide& slide = lastSlide();
        if (slide.sounds.empty())
            slide.sounds.emplace_back();
        return slide.sounds.back();
    };

    ShowReader reader(text);
    // An unknown word is dropped by itself, and whatever follows it is read as the next keyword.
    while (!reader.atEnd()) {
        const std::string key = reader.keyword();
        if (equalsIgnoringCase(key, "endshow")) {
            break;
        } else if (key == "slide") {
            slides.emplace_back();
        } else if (key == "duration") {
            const float d = reader.number();
            lastSlide().duration = d;
        } else if (key == "layer") {
            // An explicit layer stays up until the text gives it a fade-out, unlike the implicit
            // one above.
            SlideLayer layer;
            layer.fadeOut = layer.hide = SlideLayer::neverFades;
            lastSlide().layers.push_back(layer);
        } else if (key == "fadein") {
            const float v = reader.number();
            lastLayer().fadeIn = v;
        } else if (key == "show") {
            const float v = reader.number();
            lastLayer().show = v;
        } else if (key == "fadeout") {
            const float v = reader.number();
            lastLayer().fadeOut = v;
        } else if (key == "hide") {
            const float v = reader.number();
            lastLayer().hide = v;
        } else if (key == "texture") {
            // Operands are read even when resources are not loaded; otherwise the path would be
            // taken for the next keyword.
            const std::string picture = reader.path();
            SlideLayer& layer = lastLayer();
            if (loadResources && acceptPicturePath(path, picture)) {
                layer.texture = getTexture(picture, true);
                if (layer.texture.isValid()) {
                    layer.texture->setCompressed(true, false, writesCache(picture));
                    if (sdlHasCurrentGLContext())
                        layer.texture->contextUpload(true);
                }
            }
        } else if (key == "animatedtexture") {
            const std::string base = reader.path();
            const std::uint32_t frames = reader.count();
            const float length = reader.number();
            const std::string loopWord = reader.word();
            SlideLayer& layer = lastLayer();
            if (loadResources && acceptPicturePath(path, base)) {
                layer.animatedTexture = AnimatedTexture::load(base, frames);
                if (layer.animatedTexture.isValid()) {
                    for (std::uint32_t i = 0; i < layer.animatedTexture->getFrameCount(); ++i)
                        if (Ref<Texture> frame = layer.animatedTexture->getFrame(i); frame.isValid())
                            frame->setCompressed(true, false, writesCache(base));
                    if (sdlHasCurrentGLContext())
                        layer.animatedTexture->contextUpload(true);
                    layer.animatedTexture->setLength(length);
                    // Any word but "noloop" makes the animation loop, a missing one included.
                    layer.loop = !equalsIgnoringCase(loopWord, "noloop");
                }
            }
        } else if (key == "startposition") {
            // Declarators are evaluated from left to right, so the four numbers come in text
            // order. As arguments of a single call their order would be unspecified.
            const float x = reader.number(), y = reader.number(), w = reader.number(), h = reader.number();
            SlideLayer& layer = lastLayer();
            // Positions become fractions of the slide size in force at this point, so
            // "slidedimensions" has to come before the positions it scales. At 512 wide, x 128 and
            // width 256 give left 0.25 and right 0.75.
            layer.left = x / slideWidth;
            layer.top = y / slideHeight;
            layer.right = layer.left + w / slideWidth;
            layer.bottom = layer.top + h / slideHeight;
        } else if (key == "sound") {
            lastSlide().sounds.emplace_back();
        } else if (key == "soundeffect") {
            const std::string file = reader.path();
            SlideSound& entry = lastSound();
            // A refused sound is skipped without a log line. Its entry stays with no sound, and
            // update() merely marks it started.
            if (loadResources && isInsideGameRoot(file))
                entry.sound = loadSoundEffect(file, false);
        } else if (key == "starttime") {
            const float v = reader.number();
            lastSound().startTime = v;
        } else if (equalsIgnoringCase(key, "speech")) {
            // A show holds one speech; a later "speech" replaces the earlier one.
            speechSpeaker = reader.word();
            speechSound = reader.word();
            speechDone = false;
        } else if (key == "beginobjectives") {
            // A second objectives block replaces the first. Words are joined with single spaces,
            // so line breaks and comments in the text vanish, and "objectivetext" ends one text
            // and begins the next.
            objectives.clear();
            std::string pending;
            const auto close = [&] {
                if (!pending.empty()) {
                    if (loadResources) {
                        // The lookup key is the hash of the joined words. collectSlideShowTexts()
                        // hashes the same string for its keys, so a change in how words are joined
                        // would orphan existing translations.
                        const std::u16string& translated = getTranslation(1, hashStringText(pending));
                        objectives.push_back(translated.empty() ? widenBytes(pending) : translated);
                    } else {
                        objectives.push_back(widenBytes(pending));
                    }
                }
                pending.clear();
            };
            bool ended = false;
            while (!reader.atEnd()) {
                const std::string w = reader.keyword();
                if (w == "endobjectives") {
                    ended = true;
                    break;
                }
                if (w == "objectivetext") {
                    close();
                } else {
                    if (!pending.empty())
                        pending += ' ';
                    pending += w;
                }
            }
            // Without "endobjectives" the text still being gathered is dropped, while those closed
            // earlier stay.
            if (ended)
                close();
            else
                errorLog.write("Mission info file \"", path, "\" never ended objectives!\n");
        } else if (key == "slidedimensions") {
            const float w = reader.number(), h = reader.number();
            // The sizes are divisors in "startposition", so zero must not get through. An
            // unreadable number counts as 0 and ends up here too.
            if (w == 0.0f || h == 0.0f) {
                errorLog.write("Slide Dimensions can not be zero... Resetting to 512x512\n");
                slideWidth = slideHeight = 512.0f;
            } else {
                slideWidth = w;
                slideHeight = h;
            }
        }
    }
    // The new texts are not wrapped yet; the next update() does it.
    objectivesPrepared = false;
}

// Stopping first clears the started flags, so a replayed show plays its sounds again.
void SlideShow::start() {
    stop();
    currentSlide = 0;
    slideTime = 0.0f;
}

void SlideShow::stop() {
    // Goes through all slides, not just the current one, because nextSlide() does not cancel the
    // sounds of the slide it leaves.
    for (Slide& slide : slides)
        for (SlideSound& entry : slide.sounds) {
            if (entry.sound.isValid())
                entry.sound->cancel();
            entry.started = false;
        }
    if (Level* level = currentLevelPointer(); level && !speechSpeaker.empty()) {
        Ref<Object> speaker = level->findObject(speechSpeaker);
        if (auto* character = dynamic_cast<AnimatedCharacter*>(speaker.get()))
            character->stopVoice();
    }
    if (Player* player = Player::current())
        player->hud.cutTypewriterText();
}

void SlideShow::nextSlide() {
    // Adding 1 on the left avoids size() - 1, which would wrap around for an empty show. On the
    // last slide nothing changes, so its clock stays at the end and the picture holds.
    if (currentSlide + 1 >= slides.size())
        return;
    ++currentSlide;
    for (SlideSound& entry : slides[currentSlide].sounds) {
        if (entry.sound.isValid())
            entry.sound->cancel();
        entry.started = false;
    }
    // Time beyond the duration is not carried over: a 5 second slide left at 5.02 starts the next
    // one at 0.
    slideTime = 0.0f;
}

void SlideShow::update(float seconds) {
    // Comes before the early returns, so it also runs for an empty or finished show.
    updateSound(seconds);
    // Wrapping rewrites the texts in place, so the flag limits it to once per load. It is set even
    // when the font is missing, and the texts then stay unwrapped.
    if (!objectivesPrepared) {
        if (Ref<Font>& font = wrapFont(); font.isValid()) {
            font->setSpacing(0.145f);
            font->setSize(0.0342f);
            font->setWrapping(true);
            font->setWrapColumns(31);
            for (std::u16string& text : objectives)
                font->wrapText(text);
        }
        objectivesPrepared = true;
    }
    if (slides.empty())
        return;
    if (currentSlide >= slides.size())
        currentSlide = static_cast<std::uint32_t>(slides.size() - 1);
    Slide& slide = slides[currentSlide];
    // Once the last slide is over, animations stand still, looping ones included, and no further
    // sounds start.
    if (!(slideTime < slide.duration))
        return;
    slideTime += seconds;
    // A non-looping animation advances until its length has passed since fadeIn: with length 2 and
    // fadeIn 1 it stops at slide time 3 and keeps its last state.
    for (SlideLayer& layer : slide.layers)
        if (layer.animatedTexture.isValid() &&
            (layer.animatedTexture->getLength() + layer.fadeIn > slideTime || layer.loop))
            layer.animatedTexture->update(seconds);
    // The comparison is strict, so a start time of 0 fires on the first update that moves the
    // clock.
    for (SlideSound& entry : slide.sounds)
        if (entry.startTime < slideTime && !entry.started) {
            entry.started = true;
            if (entry.sound.isValid()) {
                entry.sound->setVolume(1.0f);
                entry.sound->setRelative(true);
                entry.sound->play();
                entry.sound->setLoudness(3752.0f);
            }
        }
    // Tried again on each update of a running slide until the level and the speaker exist. start()
    // leaves speechDone alone, so the line is posted once per readText().
    if (!speechSpeaker.empty() && !speechDone)
        if (Level* level = currentLevelPointer()) {
            Ref<Object> speaker = level->findObject(speechSpeaker);
            if (speaker.isValid()) {
                Ref<Event> event = EventFactory::create(eventCharacterSound);
                if (auto* sound = dynamic_cast<CharacterSoundEvent*>(event.get())) {
                    sound->soundName = speechSound;
                    speaker->postEvent(event);
                }
                speechDone = true;
            }
        }
    // A slide whose time lands exactly on its duration is over too: the
    // check above would otherwise hold it forever.
    if (slide.duration <= slideTime)
        nextSlide();
}

void SlideShow::draw() {
    if (slides.empty())
        return;
    // Worked out on the first draw and kept for the run. The 4:3 fallback avoids a division by
    // zero height.
    static const float aspect = [] {
        const AppSettings& settings = getAppSettings();
        return settings.height > 0 ? static_cast<float>(settings.width) / static_cast<float>(settings.height)
                                   : 4.0f / 3.0f;
    }();
    setActiveTextureUnit(GL_TEXTURE0);
    const Slide& slide = slides[currentSlide < slides.size() ? currentSlide : slides.size() - 1];
    const float w = mRight - mLeft, h = mBottom - mTop;
    // Layers are painted in text order, later ones over earlier ones. An animation takes
    // precedence over a still picture in the same layer.
    for (const SlideLayer& layer : slide.layers) {
        const bool animated = layer.animatedTexture.isValid();
        if (!animated && layer.texture.isNull())
            continue;
        const float alpha = layer.alphaAt(slideTime);
        // Saves the enable flags alone; the blend function and colour set below stay changed after
        // the pop. Layers without a picture are skipped before the push, so pushes and pops stay
        // paired.
        glPushAttrib(GL_ENABLE_BIT);
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (animated)
            layer.animatedTexture->bind();
        else
            layer.texture->bind();
        const float x0 = mLeft + layer.left * w, y0 = mTop + layer.top * h;
        const float x1 = mLeft + layer.right * w, y1 = mTop + layer.bottom * h;
        // OpenGL clamps the colour to 0..1, so the negative values alphaAt() gives outside a
        // layer's span draw nothing visible.
        glColor4f(1.0f, 1.0f, 1.0f, alpha);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(x0, y0);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(x0, y1);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(x1, y1);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(x1, y0);
        glEnd();
        glPopAttrib();
    }
    Ref<Font>& font = drawFont();
    if (font.isNull())
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // drawFont() shares one font among all shows, so its settings are made again before drawing.
    font->setSpacing(0.145f);
    font->setWrapping(true);
    font->setWrapColumns(17);
    font->setSize(0.0494f);
    font->setFontLineSpacing(0.6f);
    font->resetCursor();
    // Undone by the opposite translation below, not by a matrix pop. Returning between the two
    // would leave later drawing shifted.
    glTranslatef(aspect * 0.03f, 0.158f, 0.0f);
    for (const std::u16string& text : objectives) {
        font->drawText(text);
        font->drawText(u"\n");
    }
    glTranslatef(-aspect * 0.03f, -0.158f, 0.0f);
    glPopAttrib();
}

} // namespace zv::gui

namespace zv {

// Appends to both lists without clearing them; a key and its text share an index when the lists
// start out equally long. An unreadable show ends the run with false, and what was gathered before
// it stays in the lists.
bool collectSlideShowTexts(const std::vector<std::string>& paths, std::vector<std::string>& keys,
                           std::vector<std::string>& texts) {
    for (const std::string& path : paths) {
        gui::SlideShow show;
        if (!show.load(path, false))
            return false;
        for (const std::u16string& objective : show.objectives) {
            // Loading without resources skips translation and widens byte by byte, so each unit
            // fits in a byte and the cast restores the original text. Translated objectives would
            // not survive it.
            std::string narrowText(objective.size(), '\0');
            for (std::size_t i = 0; i < objective.size(); ++i)
                narrowText[i] = static_cast<char>(objective[i]);
            texts.push_back(narrowText);
            keys.push_back(hashStringText(narrowText));
        }
    }
    return true;
}

} // namespace zv
