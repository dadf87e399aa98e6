#pragma once
// The timed opening of the first level: the two makers' lines and the title
// image one after the other over a black screen, then six blocks of credits
// fading in and out over the running game, alternating between the left
// and the right side, while the opening music plays.
//
// The level loader makes one for a level whose file flags ask for captions
// and keeps it with the level; the world frame updates it and the world's
// text pass draws it after the scene and the heads-up display. Sequence
// time starts at -1, so the first caption waits a second; the last one is
// gone after 51.5 s of sequence time. The music starts with the first update
// and is not stopped when the captions end.
//
//     Ref<CaptionSequence> captions = CaptionSequence::create();
//     captions->update(dt);   // every frame
//     captions->draw();       // in the text pass
//
// Main thread only; drawing needs the GL context.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "gui/Font.h"
#include "render/Texture.h"
#include "sound/SoundEffect.h"

namespace zv {

// One timed caption.
struct CaptionItem {
    bool isText = false;
    // The text is centred across the screen.
    bool centred = false;
    std::u16string text;
    Ref<Font> font;
    bool isImage = false;
    Ref<Texture> image;
    float start = 0.0f;
    float fadeInEnd = 0.0f;
    float fadeOutStart = 0.0f;
    float end = 0.0f;
    // Text: above 0.5 the right column, else the left one. Image: horizontal
    // offset as a fraction of the screen width.
    float x = 0.0f;
    float y = 0.0f;
    // While the item exists the screen is cleared to black first.
    bool clearScreen = false;

    // The item's opacity at that sequence time (the caller draws only items
    // that have started).
    float alphaAt(float time) const;
    // The left edge of a text item for the screen's aspect and the text's
    // width.
    float textX(float aspect, float width) const;
};

namespace captionfiles {
constexpr char font[] = "base/interface/cvlfont_noglow.tga";
constexpr char title[] = "base/interface/intro_title.tga";
constexpr char music[] = "base/sound/music/gameopencredits.ogg";
} // namespace captionfiles

// The six credits blocks, in order.
const std::vector<std::u16string>& openingCredits();

class CaptionSequence {
public:
    static Ref<CaptionSequence> create();

    CaptionSequence() = default;
    CaptionSequence(const CaptionSequence&) = delete;
    CaptionSequence& operator=(const CaptionSequence&) = delete;

    // The opening's items and music.
    void buildIntro();
    // Advances the time, starts the music once and removes the expired
    // items; false when no item is left.
    bool update(float dt);
    void draw();

    const std::vector<CaptionItem>& getItems() const { return items; }
    std::vector<CaptionItem>& getItems() { return items; }
    float getTime() const { return time; }
    bool clearsScreen() const { return clearScreen; }
    bool isMusicStarted() const { return musicStarted; }
    const Ref<SoundEffect>& getMusic() const { return music; }
    // Another music, started by the next update.
    void setMusic(const Ref<SoundEffect>& sound) {
        music = sound;
        musicStarted = false;
    }

private:
    std::vector<CaptionItem> items;
    bool clearScreen = false;
    float time = -1.0f;
    bool musicStarted = false;
    Ref<SoundEffect> music;
};

} // namespace zv
