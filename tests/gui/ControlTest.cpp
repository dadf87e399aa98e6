// The widget toolkit's logic: action routing, hit tests, focus, the modal
// stack, the pointer, slot layout, the slider and the post-effect editor.
// No GL here: the tests run in an empty folder, so controls get no font.

#include "gui/Gui.h"
#include "gui/Lists.h"
#include "gui/SlidingWindow.h"
#include "gui/PostEffectEditor.h"
#include "gui/Slider.h"
#include "gui/Widgets.h"
#include "gui/Window.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace zv::gui;

// Records presses, releases and drags; presses are handled as told.
struct Probe : Control {
    explicit Probe(bool handles = true) : handles(handles) {}
    bool onMouseDown(float x, float y) override {
        downs.push_back({x, y});
        return handles;
    }
    bool onMouseUp(float x, float y) override {
        ups.push_back({x, y});
        return true;
    }
    bool onMouseDrag(float, float, float toX, float toY) override {
        drags.push_back({toX, toY});
        return true;
    }
    bool onMouseMove(float, float, float, float) override {
        ++moves;
        return false;
    }
    void update(float) override { ++updates; }
    bool handles;
    int moves = 0, updates = 0;
    std::vector<std::pair<float, float>> downs, ups, drags;
};

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        while (popModal()) {
        }
        setFocus(nullptr, true);
        update(0.0f); // consume queued sounds
        mouseUp(0.0f, 0.0f);
        mouseMove(0.0f, 0.0f);
    }
    void TearDown() override {
        while (popModal()) {
        }
        setFocus(nullptr, true);
        update(0.0f);
    }
    zv::test::TestFolder folder{"gui-controls", true};
};

TEST_F(ControlTest, DirectionalActionsWalkTheNeighbourChain) {
    Control root;
    auto* a = new Control;
    auto* b = new Control;
    auto* c = new Control;
    root.addChild(a), root.addChild(b), root.addChild(c);
    auto* cancel = new Probe;
    root.addChild(cancel);
    root.mCancelTarget = cancel;

    // a -> b (disabled) -> c: c takes the focus, with the focus sound.
    a->mNeighbours[guiDown] = b;
    b->mNeighbours[guiDown] = c;
    b->mEnabled = false;
    setFocus(a, true);
    EXPECT_FALSE(isActive());
    sendAction(guiDown);
    EXPECT_EQ(getFocus(), c);
    EXPECT_TRUE(isActive()); // the focus sound is queued
    update(0.0f);

    // A chain of disabled controls back to c goes to the parent instead.
    c->mNeighbours[guiUp] = b;
    b->mNeighbours[guiUp] = c;
    EXPECT_FALSE(c->onGuiAction(guiUp));
    EXPECT_EQ(getFocus(), c);

    // Cancel without a target is passed up to the root's target.
    EXPECT_TRUE(c->onGuiAction(guiCancel));
    EXPECT_EQ(cancel->downs.size(), 1u);
    EXPECT_FALSE(c->onGuiAction(6));

    // Activate presses the accept target even when not focused, but is only
    // handled by a focused control.
    auto* accept = new Probe;
    root.addChild(accept);
    a->mAcceptTarget = accept;
    EXPECT_FALSE(a->onGuiAction(guiActivate));
    EXPECT_EQ(accept->downs.size(), 1u);
    EXPECT_EQ(accept->downs[0].first, -1.0f);
}

TEST_F(ControlTest, PressesFindTheDeepestControlAndRestoreTheFocus) {
    auto* window = new Window;
    window->setRect(0.1f, 0.1f, 0.9f, 0.9f);
    window->mChildOffsetY = -0.05f;
    auto* inner = new Probe(true);
    inner->setRect(0.1f, 0.1f, 0.2f, 0.2f);
    auto* refuser = new Probe(false);
    refuser->setRect(0.5f, 0.5f, 0.6f, 0.6f);
    window->addChild(inner);
    window->addChild(refuser);
    std::unique_ptr<Window> owner(window);
    pushModal(window);

    // The inner rectangle on screen: 0.2 .. 0.3 across, 0.15 .. 0.25 down;
    // its edge counts.
    EXPECT_TRUE(mouseDown(0.2f, 0.25f));
    EXPECT_EQ(getFocus(), inner);
    ASSERT_EQ(inner->downs.size(), 1u);
    EXPECT_NEAR(inner->downs[0].first, 0.1f, 1e-6f);
    EXPECT_FALSE(isActive() && !topModal()); // a press alone queues no focus sound

    // The refuser does not handle it: the focus goes back, and the window,
    // which lies under the point, is offered the press (a plain window
    // refuses it too).
    EXPECT_FALSE(mouseDown(0.65f, 0.6f));
    EXPECT_EQ(refuser->downs.size(), 1u);
    EXPECT_EQ(getFocus(), inner);

    // Drags and the release go to the focused control, in its spaces.
    mouseMove(0.25f, 0.2f);
    ASSERT_EQ(inner->drags.size(), 1u);
    EXPECT_NEAR(inner->drags[0].first, 0.15f, 1e-6f);
    EXPECT_NEAR(inner->drags[0].second, 0.15f, 1e-6f);
    EXPECT_TRUE(mouseUp(0.85f, 0.85f));
    EXPECT_FALSE(isMouseDown());
    ASSERT_EQ(inner->ups.size(), 1u);
    EXPECT_NEAR(inner->ups[0].first, 0.85f - 0.2f, 1e-6f);
    EXPECT_NEAR(inner->ups[0].second, 0.85f - 0.15f, 1e-6f);

    // A disabled tree takes no press, no move and no update; a hidden one
    // still does.
    window->mHidden = true;
    EXPECT_TRUE(mouseDown(0.25f, 0.2f));
    mouseUp(0.25f, 0.2f);
    zv::gui::update(0.1f);
    EXPECT_EQ(inner->updates, 1);
    window->mEnabled = false;
    EXPECT_FALSE(mouseDown(0.25f, 0.2f));
    zv::gui::update(0.1f);
    EXPECT_EQ(inner->updates, 1);
    mouseUp(0.0f, 0.0f);
}

TEST_F(ControlTest, ModalStackPointerAndSounds) {
    // An empty stack: no control takes the press, the button is still held.
    EXPECT_FALSE(mouseDown(0.5f, 0.5f));
    EXPECT_TRUE(isMouseDown());
    mouseUp(0.5f, 0.5f);

    Probe lower, upper;
    lower.setRect(0, 0, 1, 1);
    upper.setRect(0, 0, 1, 1);
    pushModal(&lower);
    pushModal(&upper);
    mouseMove(0.5f, 0.5f);
    EXPECT_EQ(upper.moves, 1);
    EXPECT_EQ(lower.moves, 0);
    EXPECT_TRUE(lastInputWasPointer());
    // Moves of at most 0.001 make no move walk, but the pointer follows.
    mouseMove(0.501f, 0.499f);
    EXPECT_EQ(upper.moves, 1);
    float x = 0, y = 0;
    getPointer(x, y);
    EXPECT_EQ(x, 0.501f);
    mouseMove(0.503f, 0.499f);
    EXPECT_EQ(upper.moves, 2);

    setFocus(&lower, true);
    EXPECT_TRUE(popModal());
    EXPECT_EQ(getFocus(), nullptr);
    EXPECT_FALSE(lower.isFocused());
    EXPECT_EQ(topModal(), &lower);
    EXPECT_TRUE(popModal());
    EXPECT_FALSE(popModal());
    EXPECT_FALSE(isActive());
    requestSelectSound();
    EXPECT_TRUE(isActive());
    zv::gui::update(0.0f);
    EXPECT_FALSE(isActive());
}

TEST_F(ControlTest, ChildrenAreOwnedAndDeletingTheFocusClearsIt) {
    Control root;
    auto* first = new Control;
    auto* second = new Control;
    auto* third = new Control;
    root.addChild(first), root.addChild(second), root.addChild(third);
    EXPECT_FALSE(root.addChild(second));
    EXPECT_TRUE(root.removeChild(first));
    ASSERT_EQ(root.children().size(), 2u);
    EXPECT_EQ(root.children()[0], third);
    EXPECT_EQ(root.children()[1], second);
    Control stranger;
    EXPECT_FALSE(root.removeChild(&stranger));

    setFocus(second, true);
    root.removeChild(second);
    EXPECT_EQ(getFocus(), nullptr);

    // A window with a default child hands the focus on.
    Window window;
    auto* child = new Control;
    window.addChild(child);
    window.mDefaultChild = child;
    setFocus(&window, true);
    EXPECT_EQ(getFocus(), child);
    EXPECT_FALSE(window.isFocused());

    // Text of one byte per code unit, both ways.
    child->setText(u"\u00e9t\u0142");
    EXPECT_EQ(child->getText(), "\xe9t\x42");
}

TEST_F(ControlTest, ButtonsFlashQueueTheSelectSoundAndCallBack) {
    struct Param {
        int clicks = 0;
    } param;
    CallbackButton<Param> button;
    button.setRect(0, 0, 0.2f, 0.1f);
    button.mParam = &param;
    button.mClick = [](Param* p) {
        ++p->clicks;
        return false;
    };
    EXPECT_EQ(button.getText(), "button");
    Probe before;
    setFocus(&before, true);
    EXPECT_FALSE(button.mouseDownTree(0.1f, 0.05f));
    EXPECT_EQ(param.clicks, 1);
    EXPECT_EQ(getFocus(), &before); // not handled: the focus goes back
    EXPECT_TRUE(isActive());        // the select sound is still queued
    EXPECT_FLOAT_EQ(button.mPressTimer, 0.5f);
    button.update(0.2f);
    EXPECT_FLOAT_EQ(button.mPressTimer, 0.3f);

    // Without a focus image hover takes no focus.
    button.mClick = nullptr;
    EXPECT_FALSE(button.onMouseMove(0.1f, 0.05f, 0, 0));
    EXPECT_EQ(getFocus(), &before);
    EXPECT_TRUE(button.onMouseDown(-1, -1));
}

TEST_F(ControlTest, SlotWindowLayoutAlignsRowsAndScrollsWithinItsContent) {
    SlotWindow window;
    window.setRect(0, 0, 1.0f, 0.5f);
    auto* a = new Control;
    auto* b = new Control;
    a->setRect(0, 0, 0.2f, 0.1f);
    b->setRect(0, 0, 0.3f, 0.1f);
    window.addControlAt(a, 0.2f, 0.1f);
    window.addControlAt(b, 0.3f, 0.1f);
    window.newSlot(true);
    auto* wide = new Control;
    wide->setRect(0, 0, 1.5f, 0.6f);
    window.addControl(wide);
    EXPECT_EQ(window.mSlots.size(), 3u);
    EXPECT_EQ(window.mCurrentSlot, 2);
    window.layout();
    EXPECT_NEAR(a->mLeft, 0.24f, 1e-6f);
    EXPECT_NEAR(b->mLeft, 0.46f, 1e-6f);
    EXPECT_NEAR(a->mTop, 0.01f, 1e-6f);
    EXPECT_NEAR(wide->mLeft, 0.01f, 1e-6f); // wider than the window
    EXPECT_NEAR(wide->mTop, 0.01f + 0.1f + 0.02f + 0.0f + 0.02f, 1e-6f);
    EXPECT_NEAR(window.mContentWidth, 0.01f + 1.5f + 0.02f, 1e-6f);
    EXPECT_NEAR(window.mContentHeight, wide->mBottom + 0.02f, 1e-6f);

    // Drags stop at the content's ends.
    EXPECT_FALSE(window.onMouseDrag(0, 0, 0, -5));
    window.mScrollY = true;
    EXPECT_TRUE(window.onMouseDrag(0, 0, 0, 5));
    EXPECT_EQ(window.mChildOffsetY, 0.0f);
    window.onMouseDrag(0, 0, 0, -5);
    EXPECT_NEAR(window.mChildOffsetY, 0.5f - window.mContentHeight, 1e-6f);

    // Removing the only control of a slot drops the slot.
    EXPECT_TRUE(window.removeChild(wide));
    EXPECT_EQ(window.mSlots.size(), 2u);
    EXPECT_EQ(window.mCurrentSlot, 1);
    window.removeAllChildren();
    EXPECT_EQ(window.mSlots.size(), 1u);
    EXPECT_TRUE(window.children().empty());
}

TEST_F(ControlTest, SliderPressesStepsAndCallbacks) {
    Slider slider;
    slider.setRect(0.0f, 0.0f, 1.2f, 0.4f); // track from 0.1 to 1.1
    std::vector<std::pair<float, float>> changes;
    slider.mOnChangeParam = &changes;
    slider.mOnChange = [](float o, float n, void* p) {
        static_cast<std::vector<std::pair<float, float>>*>(p)->push_back({o, n});
    };
    slider.setRange(2.0f, 6.0f);
    EXPECT_TRUE(slider.onMouseDown(0.0f, 0.0f));
    EXPECT_EQ(slider.mOwnValue, 2.0f);
    slider.onMouseDown(5.0f, 0.0f);
    EXPECT_EQ(slider.mOwnValue, 6.0f);
    slider.mExponent = 2.0f;
    slider.onMouseDrag(0.0f, 0.0f, 0.6f, 0.0f);
    EXPECT_FLOAT_EQ(slider.mOwnValue, 3.0f);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2].first, 6.0f);

    const struct {
        float value;
        int action;
        float expected;
    } steps[] = {
        {0.3f, guiLeft, 0.2f},  {0.3f, guiRight, 0.4f}, {0.25f, guiLeft, 0.2f},
        {0.25f, guiRight, 0.3f}, {0.2995f, guiRight, 0.4f}, {1.0f, guiRight, 1.0f},
        {-0.25f, guiLeft, -0.3f}, {-0.25f, guiRight, -0.2f},
    };
    slider.mExponent = 1.0f;
    slider.setRange(-1.0f, 1.0f);
    for (const auto& s : steps) {
        float value = s.value;
        slider.mValue = &value;
        changes.clear();
        EXPECT_TRUE(slider.onGuiAction(s.action));
        EXPECT_NEAR(value, s.expected, 1e-5f) << s.value << " action " << s.action;
        EXPECT_EQ(changes.size(), 1u);
    }
    slider.mValue = &slider.mOwnValue;
    EXPECT_TRUE(slider.onGuiAction(guiActivate));
    EXPECT_TRUE(slider.onGuiAction(guiCancel));

    // Reserved characters and the rounding of the value text.
    slider.mDecimals = 3;
    slider.setRange(0.0f, 3.0f);
    EXPECT_EQ(slider.mTextWidth, 6u);
    slider.mDecimals = 1;
    EXPECT_EQ(slider.mTextWidth, 6u);
    slider.setRange(0.0f, 100.0f);
    EXPECT_EQ(slider.mTextWidth, 5u);
    slider.mOwnValue = 0.75f;
    EXPECT_FLOAT_EQ(slider.shownValue(), 0.8f);
    slider.mDecimals = 3;
    slider.mOwnValue = 1.234f;
    EXPECT_FLOAT_EQ(slider.shownValue(), 1.23f);
}

TEST_F(ControlTest, PostEffectSlidersAreBoundToTheirNumbers) {
    zv::PostEffectSettings settings;
    SlotWindow window;
    window.setRect(0, 0, 0.5f, 1.0f);
    zv::editPostEffects(nullptr, settings);
    zv::editPostEffects(&window, settings);
    std::vector<Slider*> sliders;
    int separators = 0;
    for (Control* c : window.children()) {
        if (auto* s = dynamic_cast<Slider*>(c))
            sliders.push_back(s);
        separators += dynamic_cast<Separator*>(c) != nullptr;
    }
    ASSERT_EQ(sliders.size(), 24u);
    EXPECT_EQ(separators, 5);
    auto find = [&](const std::string& label) {
        for (Slider* s : sliders)
            if (s->getText() == label)
                return s;
        return static_cast<Slider*>(nullptr);
    };
    Slider* bias = find("Master Bias");
    ASSERT_NE(bias, nullptr);
    EXPECT_EQ(bias->mValue, &settings.bias[3]);
    Slider* contrast = find("Red Contrast");
    ASSERT_NE(contrast, nullptr);
    EXPECT_EQ(contrast->mValue, &settings.contrast[0]);
    EXPECT_EQ(sliders[0]->getText(), "Master Saturation");

    // A value outside the range comes back inside once the slider moves it.
    Slider* gamma = find("Bloom Gamma");
    ASSERT_NE(gamma, nullptr);
    settings.bloomGamma = 10.0f;
    gamma->onGuiAction(guiRight);
    EXPECT_EQ(settings.bloomGamma, 8.0f);
}

TEST_F(ControlTest, ThePostfxCommandOpensTheWindowOnTop) {
    zv::Console console;
    zv::registerPostEffectCommand(console);
    ASSERT_NE(console.findFunction("postfx"), nullptr);
    EXPECT_EQ(console.findFunction("postfx")->execute(""), "");
    SlotWindow* window = zv::postEffectWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(topModal(), window);
    // Running it again rebuilds the same window rather than stacking it.
    console.findFunction("postfx")->execute("");
    EXPECT_EQ(topModal(), window);
    // No font here, so no "Done" button (the drawing tests press it).
    EXPECT_EQ(window->children().size(), 24u + 5u);
    EXPECT_TRUE(popModal());
}

struct Calls {
    std::vector<std::pair<int, int>> selects;
    int chooses = 0;
    static void select(std::int32_t o, std::int32_t n, void* p) { static_cast<Calls*>(p)->selects.push_back({o, n}); }
    static void choose(std::int32_t o, std::int32_t n, void* p) {
        EXPECT_EQ(o, 1);
        EXPECT_EQ(n, 1);
        ++static_cast<Calls*>(p)->chooses;
    }
};

TEST_F(ControlTest, ListBoxSelectionActionsAndBinding) {
    Control root;
    auto* list = new ListBox;
    auto* above = new Control;
    root.addChild(list), root.addChild(above);
    list->mNeighbours[guiUp] = above;
    Calls calls;
    list->mOnSelect = Calls::select;
    list->mOnSelectParam = &calls;
    list->mOnChoose = Calls::choose;
    list->mOnChooseParam = &calls;
    for (const char16_t* item : {u"a", u"b", u"c"})
        list->addItem(item);

    setFocus(list, true);
    EXPECT_TRUE(list->onGuiAction(guiDown));
    EXPECT_EQ(list->getSelection(), 1);
    EXPECT_EQ(list->mSelectedText, u"b");
    EXPECT_EQ(calls.chooses, 1);
    EXPECT_TRUE(isActive()); // the focus sound
    list->onGuiAction(guiDown);
    // At the last item down goes to the base routing (no down neighbour).
    EXPECT_FALSE(list->onGuiAction(guiDown));
    EXPECT_EQ(list->getSelection(), 2);
    list->setSelection(0);
    EXPECT_TRUE(list->onGuiAction(guiUp)); // to the neighbour above
    EXPECT_EQ(getFocus(), above);

    calls.selects.clear();
    list->setSelection(0);
    list->setSelection(3); // not below the count: nothing
    ASSERT_EQ(calls.selects.size(), 1u);
    EXPECT_EQ(calls.selects[0], std::make_pair(0, 0));

    std::int32_t bound = 2;
    calls.selects.clear();
    list->bindIndex(&bound);
    ASSERT_EQ(calls.selects.size(), 1u);
    EXPECT_EQ(calls.selects[0], std::make_pair(2, 2));
    // A bound index outside the list is never read through.
    bound = 7;
    EXPECT_FALSE(list->onGuiAction(guiDown));
    EXPECT_TRUE(list->onGuiAction(guiUp));
    EXPECT_EQ(bound, 7);
    list->clearItems();
    EXPECT_EQ(bound, 0);
    list->bindIndex(nullptr);
    EXPECT_EQ(list->mSelectedIndex, &list->mOwnIndex);
}

TEST_F(ControlTest, ComboBoxOpensChoosesAndCancels) {
    ComboBox box;
    Calls calls;
    box.mOnChoose = Calls::choose;
    box.mOnChooseParam = &calls;
    box.mOnSelect = Calls::select;
    box.mOnSelectParam = &calls;
    box.addItem(u"low");
    box.addItem(u"high");
    EXPECT_TRUE(box.onGuiAction(guiActivate));
    EXPECT_TRUE(box.mListOpen);
    EXPECT_TRUE(box.onGuiAction(guiUp)); // at index 0: nothing
    EXPECT_TRUE(calls.selects.empty());
    EXPECT_TRUE(box.onGuiAction(guiDown));
    EXPECT_EQ(box.getSelection(), 1);
    EXPECT_EQ(calls.chooses, 0);
    EXPECT_FALSE(box.onGuiAction(guiLeft));
    EXPECT_TRUE(box.onGuiAction(guiActivate));
    EXPECT_FALSE(box.mListOpen);
    EXPECT_EQ(calls.chooses, 1);
    box.onGuiAction(guiActivate);
    EXPECT_TRUE(box.onGuiAction(guiCancel));
    EXPECT_FALSE(box.mListOpen);
    EXPECT_EQ(calls.chooses, 1);
    box.update(0.1f);
    EXPECT_NEAR(box.mListFade, -0.1f, 1e-6f);
}

TEST_F(ControlTest, CheckBoxTogglesItsBoundFlag) {
    CheckBox box;
    EXPECT_TRUE(*box.mValue);
    EXPECT_EQ(box.getText(), "checkbox");
    std::vector<std::pair<bool, bool>> toggles;
    box.mOnToggleParam = &toggles;
    box.mOnToggle = [](bool o, bool n, void* p) {
        static_cast<std::vector<std::pair<bool, bool>>*>(p)->push_back({o, n});
    };
    EXPECT_TRUE(box.onMouseDown(5.0f, 5.0f));
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0], std::make_pair(true, false));
    bool flag = false;
    EXPECT_EQ(box.bindValue(&flag), &flag);
    setFocus(&box, true);
    EXPECT_TRUE(box.onGuiAction(guiActivate));
    EXPECT_TRUE(flag);
    EXPECT_EQ(box.bindValue(nullptr), &box.mOwnValue);
}

TEST_F(ControlTest, SlidingWindowGlidesToItsTargetAndDisablesHiddenChildren) {
    SlidingWindow window;
    window.setRect(0.2f, 0.1f, 1.0f, 0.6f);
    window.mScrollY = true;
    window.mContentHeight = 1.5f;
    auto* item = new Control;
    item->setRect(0.0f, 0.4f, 0.5f, 0.5f);
    auto* low = new Control;
    low->setRect(0.0f, 0.45f, 0.5f, 0.65f); // its middle lies below the window
    window.addChild(item);
    window.addChild(low);
    ASSERT_EQ(window.children()[0], window.mUpButton);
    EXPECT_EQ(window.mUpButton->getText(), "Up"); // no arrow images here

    window.mDownButton->onMouseDown(-1, -1);
    window.mDownButton->onMouseDown(-1, -1);
    EXPECT_NEAR(window.mTargetOffsetY, -0.352f, 1e-6f);
    const float upTop = window.mUpButton->mTop;
    window.update(0.2f);
    EXPECT_NEAR(window.mChildOffsetY, -0.1f, 1e-6f);
    // The arrows stay where they are on screen.
    EXPECT_NEAR(window.mUpButton->mTop + window.mChildOffsetY, upTop, 1e-6f);
    for (int i = 0; i < 20; ++i)
        window.update(0.1f);
    EXPECT_NEAR(window.mChildOffsetY, -0.352f, 1e-5f);
    // Clamped to the content: 0.5 high window, 1.5 of content.
    for (int i = 0; i < 10; ++i)
        window.mDownButton->onMouseDown(-1, -1);
    EXPECT_NEAR(window.mTargetOffsetY, -1.0f, 1e-6f);

    SlidingWindow still;
    still.setRect(0.2f, 0.1f, 1.0f, 0.6f);
    auto* below = new Control;
    below->setRect(0.0f, 0.45f, 0.5f, 0.65f);
    still.addChild(below);
    still.update(0.1f);
    EXPECT_FALSE(below->mEnabled);
    still.mDownButton->onMouseDown(-1, -1);
    EXPECT_EQ(still.mTargetOffsetY, 0.0f); // scrolling off: nothing moves
}

} // namespace
