#pragma once
// Slide shows: the animated mission briefings of the level-select hub.
//
// A show is a text file of keywords: slides one after another, each lasting
// its "duration" in seconds, each a stack of picture layers that fade in and
// out inside the widget's rectangle, sounds started at set times, one spoken
// line by a named object of the level, and the mission objectives printed
// beside the pictures:
//
//     slide duration 6
//       layer texture "base/interface/brief/map.tga" fadein 0 show 1
//       sound soundeffect "base/sound/brief/radio.wav" starttime 0.5
//     speech hub_officer brief_01
//     beginobjectives Reach the farm objectivetext Hold the barn endobjectives
//     endshow
//
// Comments are "//" to the end of the line and "/* ... */". The show plays
// in its update and rests on the last slide once it has run out. The same
// reader, run without loading pictures and sounds, gathers the objective
// texts of every show for the caption table (zv::collectSlideShowTexts).
//
// Main thread only; drawing needs the GL context.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "gui/Gui.h"

namespace zv {
class AnimatedTexture;
class SoundEffect;
class Texture;
} // namespace zv

namespace zv::gui {

struct SlideSound {
    Ref<SoundEffect> sound;
    float startTime = 0.0f;
    bool started = false;
};

struct SlideLayer {
    // A fadeOut of this or more never fades out.
    static constexpr float neverFades = 1500.0f;

    Ref<AnimatedTexture> animatedTexture;
    Ref<Texture> texture;
    float fadeIn = 0.0f;
    float show = 1.0f;
    float fadeOut = 4.0f;
    float hide = 5.0f;
    bool loop = false;
    // Fractions of the widget's rectangle.
    float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;

    // The layer's opacity at a slide time: rising from fadeIn to show, full,
    // then falling from fadeOut to hide; negative before fadeIn. A layer
    // whose fade-out takes no time is gone from its hide time on.
    float alphaAt(float slideTime) const;
};

struct Slide {
    std::vector<SlideSound> sounds;
    std::vector<SlideLayer> layers;
    // 0: the slide holds still and starts nothing.
    float duration = 0.0f;
};

class SlideShow : public Control {
public:
    SlideShow();
    ~SlideShow() override;

    // Reads the file (through the text cache: a path is read from disk once
    // per run); with loadResources the pictures and sounds are loaded too.
    // False when the file cannot be opened.
    bool load(const std::string& path, bool loadResources);
    // Reads a show's text; the path only names it in messages.
    void readText(const std::string& path, const std::string& text, bool loadResources);
    // Stops, then plays from the first slide.
    void start();
    // Cancels every sound of the show, the speaker's voice and the
    // subtitle the HUD is typing.
    void stop();
    void nextSlide();
    void update(float seconds) override;
    void draw() override;

    std::string speechSpeaker;
    std::string speechSound;
    bool speechDone = false;
    bool objectivesPrepared = false;
    std::vector<std::u16string> objectives;
    std::vector<Slide> slides;
    std::uint32_t currentSlide = 0;
    float slideTime = 0.0f;
    float slideWidth = 512.0f, slideHeight = 512.0f;
};

} // namespace zv::gui

namespace zv {

// Loads each show without resources and lists, for every objective text,
// its narrow form and its caption key. False at the first file that cannot
// be read.
bool collectSlideShowTexts(const std::vector<std::string>& paths, std::vector<std::string>& keys,
                           std::vector<std::string>& texts);

} // namespace zv
