// Draws every widget of the toolkit in a hidden window, driven through the
// toolkit's own input entry points, and writes a screenshot:
//
//     SDL_VIDEODRIVER=offscreen widget_gallery <build folder with base/> <out.tga> [<rects.txt>]
//
// The optional third file lists, one per line, a name and the pixel
// rectangle (left top right bottom, from the top-left corner) where that
// widget's ink must show, for the gallery test.

#include <SDL2/SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/Draw2D.h"
#include "gui/Font.h"
#include "gui/Gui.h"
#include "gui/Lists.h"
#include "gui/PostEffectEditor.h"
#include "gui/SlidingWindow.h"
#include "gui/Slider.h"
#include "gui/Widgets.h"
#include "gui/Window.h"
#include "render/GL.h"
#include "render/GLContext.h"

namespace {

using namespace zv::gui;

// Builds one page of widgets, plays a fixed script of focus, key and pointer events at it, draws a
// single frame and saves that as a TGA. main prepares the paths, SDL and the GL context; run does
// the rest and needs that context current. While placing widgets, run collects the rectangles to
// be checked in 2D units, and later writes them in pixels next to 0 or 1 flags for the state the
// input led to. Input comes before drawing, and both results are taken before the page is torn
// down.
constexpr int width = 800, height = 600;

// One 2D unit is the height of the screen on both axes, so run scales all four edges by height.
struct Check {
    std::string name;
    float left, top, right, bottom; // 2D units
};

// Reads the frame straight from the framebuffer, so it has to run after drawing and before the
// context goes. Both glReadPixels and a TGA with a zero descriptor byte start at the bottom row,
// so no flip is needed. False means the file could not be opened or written.
bool writeTGA(const std::string& path) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    // The default alignment of 4 would pad rows whose byte length is not a multiple of 4. At 800
    // pixels a row is 2400 bytes and fits anyway, but another width might not.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
    std::ofstream out(path, std::ios::binary);
    // Type 2 is uncompressed true colour, and the sizes are stored low byte first: 800 becomes 32,
    // 3 and 600 becomes 88, 2.
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      width & 255, width >> 8, height & 255, height >> 8, 24, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

// Hands back the control with its own type, so the caller can go on to set members that Control
// does not have.
template <class T> T* add(Control& parent, T* control, float l, float t, float r, float b) {
    control->setRect(l, t, r, b);
    parent.addChild(control);
    return control;
}

struct Page {
    int presses = 0;
};

bool pressed(Page* page) {
    ++page->presses;
    return true;
}

// The asset paths are relative, so main must have entered the build folder first. Returns 1 when a
// glyph sheet is missing or the screenshot could not be written, otherwise 0.
int run(const std::string& outPath, const std::string& rectsPath) {
    std::vector<Check> checks;
    zv::Ref<zv::Font> kerned = zv::getFont("base/interface/cvlfont.tga", true);
    zv::Ref<zv::Font> plain = zv::getFont("base/interface/courier_tiny.tga", false);
    if (kerned.isNull() || plain.isNull()) {
        std::fprintf(stderr, "widget_gallery: the glyph sheets are missing under base/interface/\n");
        return 1;
    }
    kerned->setSize(0.06f);
    plain->setSize(0.04f);

    auto* root = new Window;
    // 4/3 by 1 fills the 800 by 600 window exactly, since 800 / 600 is 4/3.
    root->setRect(0.0f, 0.0f, 4.0f / 3.0f, 1.0f);
    Control::assignColor(root->mColor, 0.08f, 0.1f, 0.18f, 1.0f);

    // Buttons: two linked by their neighbours, one disabled.
    auto* first = add(*root, new Button, 0.05f, 0.05f, 0.35f, 0.13f);
    first->setText("Start");
    first->setFont(kerned->clone());
    auto* second = add(*root, new CallbackButton<Page>, 0.05f, 0.16f, 0.35f, 0.24f);
    second->setText("Options");
    second->setFont(kerned->clone());
    // The button keeps only a pointer to this local, which stays alive until root is deleted at
    // the end of run.
    Page page;
    second->mParam = &page;
    second->mClick = pressed;
    auto* off = add(*root, new Button, 0.05f, 0.27f, 0.35f, 0.35f);
    off->setText("Disabled");
    off->setFont(kerned->clone());
    off->mEnabled = false;
    // A link works one way only, so the pair is joined in both directions.
    first->mNeighbours[guiDown] = second;
    second->mNeighbours[guiUp] = first;
    second->mNeighbours[guiDown] = off; // skipped: disabled
    checks.push_back({"button", 0.1f, 0.06f, 0.3f, 0.12f});
    checks.push_back({"focused button", 0.1f, 0.17f, 0.3f, 0.23f});

    // Labels.
    auto* left = add(*root, new Text, 0.4f, 0.05f, 0.9f, 0.1f);
    left->setFont(plain->clone());
    left->setText(u"Left label");
    auto* centred = add(*root, new Text, 0.4f, 0.11f, 0.9f, 0.16f);
    centred->setFont(kerned->clone());
    centred->mTextAlign = 2;
    // Accented Latin and Cyrillic letters here, and kana in the right label, take the fonts beyond
    // ASCII.
    centred->setText(u"Centr\u00e9 \u00c7a \u0416\u0438\u0437\u043d\u044c");
    auto* right = add(*root, new Text, 0.4f, 0.17f, 0.9f, 0.22f);
    right->setFont(plain->clone());
    right->mTextAlign = 3;
    Control::assignColor(right->mBackColor, 0.3f, 0.0f, 0.0f, 1.0f);
    right->setText(u"Right \u3042\u3044\u3046");
    auto* multi = add(*root, new Text, 0.4f, 0.23f, 0.9f, 0.38f);
    multi->setFont(plain->clone());
    multi->getFont()->setSize(0.03f);
    multi->mMultiLine = true;
    multi->setText(u"A longer label that wraps to the width of its rectangle, line after line.");
    checks.push_back({"left label", 0.4f, 0.05f, 0.6f, 0.1f});
    checks.push_back({"centred label", 0.5f, 0.11f, 0.8f, 0.16f});
    checks.push_back({"right label", 0.75f, 0.17f, 0.9f, 0.22f});
    // Starts 0.07 below the top of the label. A single line of size 0.03 would end well above
    // that, so ink here shows that the text has wrapped.
    checks.push_back({"multi-line label", 0.4f, 0.3f, 0.9f, 0.36f});

    auto* check = add(*root, new CheckBox, 0.05f, 0.4f, 0.09f, 0.44f);
    check->setText("Subtitles");
    check->getFont()->setSize(0.04f);
    checks.push_back({"check box", 0.05f, 0.4f, 0.09f, 0.44f});
    checks.push_back({"check box label", 0.1f, 0.4f, 0.3f, 0.44f});
    add(*root, new Separator, 0.05f, 0.47f, 1.28f, 0.47f);
    // The separator's own rectangle has no height, so the check allows 0.005 to each side, which
    // is 3 pixels.
    checks.push_back({"separator", 0.1f, 0.465f, 1.2f, 0.475f});

    auto* list = add(*root, new ListBox, 0.05f, 0.5f, 0.45f, 0.8f);
    list->getFont()->setSize(0.04f);
    list->setText("Saved games");
    for (const char16_t* item : {u"Chapter one", u"Chapter two", u"Harbour", u"Mill", u"Tower", u"Ending"})
        list->addItem(item);
    list->addSecondItem(u"12:00");
    list->mSecondColumnX = 0.3f;
    list->setSelection(2);
    Control::assignColor(list->mSelectionColor, 0.3f, 0.4f, 0.8f, 0.8f);
    checks.push_back({"list title", 0.15f, 0.5f, 0.35f, 0.54f});
    checks.push_back({"list rows", 0.06f, 0.54f, 0.3f, 0.78f});

    auto* combo = add(*root, new ComboBox, 0.5f, 0.5f, 0.9f, 0.6f);
    combo->getFont()->setSize(0.04f);
    combo->setText("Detail");
    for (const char16_t* item : {u"Low", u"Medium", u"High"})
        combo->addItem(item);
    combo->setSelection(1);
    checks.push_back({"combo box", 0.5f, 0.5f, 0.9f, 0.6f});
    // Lies wholly below the combo box, whose bottom is at 0.6, so the list has to be open for its
    // rows to show here.
    checks.push_back({"open combo list", 0.51f, 0.61f, 0.7f, 0.7f});

    // The slider works on this variable through mValue, which lets the script read the result of
    // the key step from it later.
    float volume = 0.6f;
    auto* slider = add(*root, new Slider, 0.5f, 0.8f, 0.85f, 0.85f);
    slider->getFont()->setSize(0.04f);
    slider->setText("Volume");
    slider->mValue = &volume;
    slider->setRange(0.0f, 1.0f);
    checks.push_back({"slider", 0.5f, 0.8f, 0.85f, 0.85f});
    checks.push_back({"slider value", 0.86f, 0.8f, 0.99f, 0.85f});

    auto* slots = add(*root, new SlotWindow, 0.95f, 0.03f, 1.3f, 0.44f);
    slots->setFont(plain->clone());
    slots->getFont()->setSize(0.035f);
    slots->setText("Slots");
    Control::assignColor(slots->mColor, 0.2f, 0.3f, 0.5f, 0.8f);
    slots->addText("Name");
    auto* ok = new Button;
    ok->setText("OK");
    slots->addButton(ok);
    slots->newSlot(true);
    auto* box = new CheckBox;
    box->setText("Box");
    slots->addSquare(box);
    slots->newSlot(false);
    float gamma = 1.2f;
    auto* small = new Slider;
    small->setText("Gamma");
    small->mValue = &gamma;
    small->setRange(0.5f, 2.0f);
    slots->addSizedControl(small);
    // The controls in the slots were given no rectangles of their own, so layout() has to follow
    // the last slot added.
    slots->layout();
    checks.push_back({"slot window title", 0.98f, 0.03f, 1.2f, 0.07f});
    checks.push_back({"slot window content", 0.96f, 0.08f, 1.29f, 0.43f});

    auto* sliding = add(*root, new SlidingWindow, 1.05f, 0.52f, 1.3f, 0.95f);
    sliding->mScrollY = true;
    // Eight rows at a pitch of 0.1 make 0.8, while the window is only 0.43 high, so there is
    // something to scroll.
    sliding->mContentHeight = 0.8f;
    for (int i = 0; i < 8; ++i) {
        auto* row = add(*sliding, new Text, 0.01f, 0.01f + 0.1f * i, 0.24f, 0.09f + 0.1f * i);
        row->getFont()->setSize(0.04f);
        row->setText("Level " + std::to_string(i + 1));
    }
    checks.push_back({"scrolling window", 1.06f, 0.52f, 1.29f, 0.94f});
    // Reaches left of the sliding window's edge at 1.05, because the arrows are expected beside it
    // and not inside.
    checks.push_back({"scroll arrows", 0.96f, 0.69f, 1.06f, 0.88f});

    // Input through the toolkit: the focus moves down by key, skipping the
    // disabled button; the combo box opens by pointer; the slider steps by
    // key; the scrolling window glides one step down.
    pushModal(root);
    setFocus(first, true);
    // The first press goes from first to second. The next one meets only the disabled button, so
    // the focus is expected to stay on second.
    sendAction(guiDown);
    sendAction(guiDown);
    Control* focusedButton = getFocus();
    // This point is the centre of the combo box.
    mouseMove(0.7f, 0.55f);
    mouseDown(0.7f, 0.55f);
    // The key step is meant for the slider, so it takes the focus for that one action. Afterwards
    // the focus returns to the button, which the screenshot must show as focused.
    setFocus(slider, true);
    sendAction(guiRight);
    setFocus(focusedButton, true);
    // Calls the arrow's handler directly, with a point that is no real pointer position.
    sliding->mDownButton->onMouseDown(-1.0f, -1.0f);
    // Ten steps of 0.05 give the glide half a second to move the content before the frame is
    // drawn.
    for (int i = 0; i < 10; ++i)
        update(0.05f);
    // Parks the pointer at a spot outside the rectangles of all the widgets added to root.
    mouseMove(1.0f, 0.9f);

    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    zv::begin2D();
    render();
    zv::end2D();
    // Nothing has swapped the buffers since render(), so the finished frame is still the one being
    // read.
    const bool written = writeTGA(outPath);

    if (!rectsPath.empty()) {
        std::ofstream rects(rectsPath);
        // Horizontal edges are scaled by height as well, because the unit is the same on both
        // axes. The "button" check comes out as 60 36 180 72.
        for (const Check& c : checks)
            rects << c.name << '\t' << static_cast<int>(c.left * height) << ' ' << static_cast<int>(c.top * height) << ' '
                  << static_cast<int>(c.right * height) << ' ' << static_cast<int>(c.bottom * height) << '\n';
        // From here on a line holds a single 1 or 0 after the tab instead of four edges.
        rects << "focus moved by keys\t" << (focusedButton == second ? 1 : 0) << '\n';
        rects << "combo open\t" << (combo->mListOpen ? 1 : 0) << '\n';
        // Accepts one step of about 0.1 up from 0.6; no step at all falls outside the range.
        rects << "slider stepped\t" << (volume > 0.65f && volume < 0.75f ? 1 : 0) << '\n';
        // The offset turns negative as the content moves up.
        rects << "content scrolled\t" << (sliding->mChildOffsetY < -0.1f ? 1 : 0) << '\n';
    }
    // Ends the press begun on the combo box, which was held all through the drawing.
    mouseUp(0.7f, 0.6f);
    // Empties the modal stack first, so that it no longer refers to root when root is deleted.
    while (popModal()) {
    }
    delete root;
    return written ? 0 : 1;
}

} // namespace

// Exit status 2 means wrong arguments or a folder that cannot be entered; 1 means that SDL, the
// context or run failed.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: widget_gallery <build folder> <out.tga> [<rects.txt>]\n");
        return 2;
    }
    // Both output paths are made absolute before the change of folder, or relative ones would end
    // up inside the build folder.
    const std::string out = std::filesystem::absolute(argv[2]).string();
    const std::string rects = argc > 3 ? std::filesystem::absolute(argv[3]).string() : std::string();
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "widget_gallery: cannot enter %s\n", argv[1]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "widget_gallery: %s\n", SDL_GetError());
        return 1;
    }
    // The GL library stays loaded to the end of the process: leaks inside
    // the driver can only be told apart from ours while its code is mapped.
    SDL_GL_LoadLibrary(nullptr);
    // Must be set before the window is created. The compatibility profile keeps glBegin and the
    // matrix stack, which a core profile lacks.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("gallery", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    // Stays 1 when the window or the context could not be made; both cases end in the same error
    // message.
    int status = 1;
    if (context)
        status = run(out, rects);
    else
        std::fprintf(stderr, "widget_gallery: %s\n", SDL_GetError());
    // The toolkit's GL clean-up needs a live context, so it comes before the context is deleted,
    // and the window goes last.
    if (context) {
        zv::endGLContext();
        SDL_GL_DeleteContext(context);
    }
    if (window)
        SDL_DestroyWindow(window);
    return status;
}
