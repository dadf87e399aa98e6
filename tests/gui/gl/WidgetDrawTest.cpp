// Widgets that need their fonts: label fitting and cutting, slot window
// sizing, the button's translucency and press flash, the "postfx" window's
// "Done" button.

#include "gui/Draw2D.h"
#include "gui/Font.h"
#include "gui/Gui.h"
#include "gui/PostEffectEditor.h"
#include "gui/Widgets.h"
#include "gui/Window.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace zv::gui;

// Draws single widgets into a small square window and checks them by their computed sizes and by
// the colour of single pixels. The fixture clears the window to black before a test and empties
// the toolkit's modal stack and focus afterwards, since both are shared between tests. Drawing has
// to happen between begin2D() and end2D(), and a pixel is read back straight after the widget is
// rendered.
constexpr int side = 100;

class WidgetDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        // The widgets load their fonts by relative path, so the build folder has to be the working
        // directory before the first one is created.
        std::filesystem::current_path(CINDERVALE_BUILD_DIR);
        glViewport(0, 0, side, side);
        // On black, the red value read back comes from the widget alone.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        // popModal() is called until it reports that nothing is left, so a window left open by a
        // failed test does not reach the next.
        while (popModal()) {
        }
        setFocus(nullptr, true);
        update(0.0f);
    }
    int redAt(int x, int yFromTop) {
        unsigned char pixel[4] = {};
        // GL counts rows from the bottom, so the row is turned round: yFromTop 0 reads row 99.
        glReadPixels(x, side - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0];
    }
    zv::test::GLTestContext context{side, side};
};

TEST_F(WidgetDrawTest, LabelsFitAndCutTheirText) {
    Text label;
    ASSERT_TRUE(label.getFont().isValid());
    label.getFont()->setSize(0.1f); // cells 0.05 wide
    label.setRect(0.0f, 0.0f, 0.5f, 0.1f);
    label.mAutoFit = true;
    label.setText(u"abcde"); // 0.25 wide: fits
    EXPECT_FLOAT_EQ(label.mFitSize, 0.1f);
    label.setText(u"abcdefghijklmnopqrst"); // 1.0 wide: twice the label
    // Twenty cells of 0.05 need 1.0, twice the width of 0.5, so the size is halved from 0.1 to
    // 0.05. The font's own size stays as it was; only the label's fitted size changes.
    EXPECT_NEAR(label.mFitSize, 0.05f, 0.0002f);
    EXPECT_FLOAT_EQ(label.getFont()->getSize(), 0.1f);
    // Fitting twenty characters into 0.005 would need a size of about 0.0005. For so narrow a
    // label the full size is kept.
    label.setRect(0.0f, 0.0f, 0.005f, 0.1f);
    label.fitToWidth();
    EXPECT_FLOAT_EQ(label.mFitSize, 0.1f);

    label.mMaxChars = 10;
    label.setText(u"123456789012");
    // The dots count towards the limit: 7 characters and 3 dots make 10. A text of exactly 10 is
    // left whole.
    EXPECT_EQ(label.drawnText(), u"1234567...");
    label.setText(u"1234567890");
    EXPECT_EQ(label.drawnText(), u"1234567890");

    // A bound string shows as it is now.
    std::string bound = "narrow";
    // The wide source is cleared so that the narrow one is used.
    label.mWideSource = nullptr;
    label.mNarrowSource = &bound;
    bound = "changed";
    EXPECT_EQ(label.shownText(), u"changed");
    EXPECT_EQ(label.getText(), "changed");
}

TEST_F(WidgetDrawTest, SlotWindowsSizeButtonsFromTheirText) {
    SlotWindow window;
    window.setRect(0.0f, 0.0f, 1.0f, 1.0f);
    window.getFont()->setSize(0.04f);
    window.mMaxLabelChars = 10;
    auto* button = new Button;
    button->setText("Fourteen chars");
    ASSERT_TRUE(window.addButton(button));
    EXPECT_EQ(button->getText(), "Fourtee...");
    // The width comes from the cut text: 10 characters of half the size 0.04 make 0.2, plus 0.05,
    // gives 0.25.
    EXPECT_NEAR(button->width(), 0.05f + 0.04f * 10 / 2, 1e-6f);
    EXPECT_EQ(button->getFont().get(), window.getFont().get()); // shared, not copied
    Text* label = window.addText("Hi");
    ASSERT_NE(label, nullptr);
    // "Hi" has two characters but is sized as five: 0.1 + 0.05 = 0.15.
    EXPECT_NEAR(label->width(), 0.05f + 5 * 0.04f / 2, 1e-6f); // at least five half lines
}

TEST_F(WidgetDrawTest, ButtonsWithoutImageAreTranslucentAndFlashWhenPressed) {
    Button button;
    button.setRect(0.1f, 0.1f, 0.9f, 0.9f);
    button.setText("");
    // With no text and no frame, the pixel in the middle shows only the button's fill.
    button.mDrawFrame = false;
    zv::begin2D();
    button.render();
    // 64 of 255 is about a quarter; the pressed button below gives 96, about three eighths.
    EXPECT_NEAR(redAt(50, 50), 64, 2);
    // The fill is translucent, so without this clear the second drawing would blend with the
    // first.
    glClear(GL_COLOR_BUFFER_BIT);
    button.onMouseDown(-1, -1);
    button.render();
    EXPECT_NEAR(redAt(50, 50), 96, 2);
    zv::end2D();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WidgetDrawTest, PostfxWindowClosesWithItsDoneButton) {
    zv::Console console;
    zv::registerPostEffectCommand(console);
    console.findFunction("postfx")->execute("");
    SlotWindow* window = zv::postEffectWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(topModal(), window);
    Button* done = dynamic_cast<Button*>(window->children().back());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->getText(), "Done");
    zv::begin2D();
    render();
    zv::end2D();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A press on the button through the toolkit closes the window.
    const float x = (done->mLeft + done->mRight) / 2, y = (done->mTop + done->mBottom) / 2;
    // Sent through the toolkit, so it also proves that the button is found at its own centre. The
    // release afterwards arrives when the window is already closed.
    EXPECT_TRUE(mouseDown(x, y));
    EXPECT_EQ(topModal(), nullptr);
    mouseUp(x, y);
}

} // namespace
