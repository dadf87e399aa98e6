#pragma once
// The credits state ("CreditState"): the lines of "base/language/creditsPC.txt"
// scroll up the black screen, a screen height in 15 seconds, centred,
// headings in white and other lines in grey, pictures between them, under
// black bands fading in at the top and bottom edges, while the menu music
// plays. Any key or button press (not pointer or stick motion), or the end
// of the text, switches to the menu state and shows its main page.
//
// Credits file: 8-bit text, one credits line per line ending in a line feed
// (a carriage return stays part of the line). A line starting with "#" is a
// heading (the "#" is removed); a line naming ".tga" is a picture: its text
// after the last "a" is dropped and the rest is the image path; a picture
// that does not load, or whose path is not a file under "base/", stays a
// text line showing the path. A last line without a line feed is plain text.
//
//     # Programming
//     Ada Quill
//     base/interface/credits/logo.tga
//
// The file, font and music are read once, by init at start-up; every enter
// starts again from the bottom with the music fading in.
//
// Main thread only.

#include <string>
#include <vector>

#include "core/InputTranslator.h"
#include "core/Ref.h"
#include "gui/Font.h"
#include "render/Texture.h"
#include "sound/SoundEffect.h"
#include "states/BaseState.h"

namespace zv {

constexpr char creditsPath[] = "base/language/creditsPC.txt";

struct CreditLine {
    std::string text;
    bool heading = false;
    Ref<Texture> image;
};

// One line of the file as read, before its picture is loaded.
struct CreditEntry {
    std::string text;
    bool heading = false;
    // The image path of a picture line; empty for text.
    std::string picture;
};
std::vector<CreditEntry> parseCreditsText(const std::string& text);
// The credits file the content builder writes: headings, names and the
// credits picture "base/interface/credits/credits_logo.tga".
std::string demoCreditsText();

class CreditState : public BaseState {
public:
    CreditState() = default;

    void init() override;
    void enter() override;
    void leave() override;
    void update(double dt) override;
    void postFrame() override {}
    void render() override;

    // Reads the credits file into lines (after dropping the earlier ones)
    // and loads their pictures; no lines when it does not open.
    void parseCredits(const std::string& path);
    const std::vector<CreditLine>& getLines() const { return lines; }
    std::vector<CreditLine>& getLines() { return lines; }
    float getScroll() const { return scroll; }
    void setFont(const Ref<Font>& f) { font = f; }

    // Pointer motion and stick axes never end the credits; anything else
    // pressed beyond half way does.
    static bool endsCredits(const InputEvent& event);
    // The scroll below which n lines have left the top, for the font's size
    // and cell ratio.
    static float endScroll(std::size_t lineCount, float size, float cellRatio);

private:
    void finish();

    std::vector<CreditLine> lines;
    Ref<Font> font;
    float scroll = 1.0f;
    Ref<SoundEffect> music;
};

} // namespace zv
