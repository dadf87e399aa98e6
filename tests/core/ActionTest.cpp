/*
 * Checks how input events turn into actions. The translator queues the events of a frame, and the
 * map's update() hands each value to the action bound to its code; the action then works out its
 * value and whether it was pressed or released in that frame. The map reaches the translator
 * through a global pointer, so the fixture has to install its own before any update. Filtered
 * actions add smoothing, a dead zone and a response curve on top, and are tested both through the
 * map and alone.
 */
#include "core/Action.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iostream>

#include "core/InputTranslator.h"
#include "core/LogChannel.h"

namespace {

using zv::Action;
using zv::ActionMap;
using zv::FilteredAction;
using zv::InputEvent;
using zv::Ref;

// A map fed from the base translator, one frame of events at a time.
class ActionMapTest : public ::testing::Test {
protected:
    void SetUp() override { zv::setInputTranslator(&input); }
    // The translator is a member of the fixture, so the global pointer must not outlive it.
    void TearDown() override { zv::setInputTranslator(nullptr); }

    // The order matters: pump() opens the frame, the events are queued, then the map reads them.
    // An empty list still runs an update, which is what clears the edges of the frame before.
    void frame(std::initializer_list<InputEvent> events) {
        input.pump();
        for (const InputEvent& e : events)
            input.pushEvent(e);
        map.update();
    }

    zv::InputTranslator input;
    ActionMap map;
};

TEST_F(ActionMapTest, TapWithinOneFrameCountsOnce) {
    map.addAction(0, "jump");
    map.bindCode(53, 0);
    Ref<Action> jump = map.findByName("jump");

    // Both edges are kept though the value ends at 0, and the press alone makes the action active
    // for this frame. A quick tap would otherwise be lost.
    frame({{53, 1.0f}, {53, 0.0f}});
    EXPECT_TRUE(jump->wasPressed());
    EXPECT_TRUE(jump->wasReleased());
    EXPECT_EQ(jump->getValue(), 0.0f);
    EXPECT_TRUE(jump->isActive());

    frame({});
    EXPECT_FALSE(jump->wasPressed());
    EXPECT_FALSE(jump->wasReleased());
    EXPECT_FALSE(jump->isActive());
}

TEST_F(ActionMapTest, HeldKeyHasOneEdgeEachWay) {
    map.addAction(3, "fire");
    map.bindCode(1, 3);
    Ref<Action> fire = map.action(3);

    frame({{1, 1.0f}});
    EXPECT_TRUE(fire->wasPressed());
    EXPECT_TRUE(fire->isActive());
    for (int i = 0; i < 3; ++i) {
        // Codes 6 and 7 are bound to nothing here. Their events must neither end the hold nor give
        // a second press.
        frame({{6, 0.0f}, {7, 0.0f}});
        EXPECT_FALSE(fire->wasPressed());
        EXPECT_TRUE(fire->isActive());
    }
    frame({{1, 0.0f}});
    EXPECT_TRUE(fire->wasReleased());
    EXPECT_FALSE(fire->isActive());
}

TEST_F(ActionMapTest, ExactlyTheThresholdPressesButIsNotHeld) {
    map.addAction(0, "gui_activate");
    map.bindCode(30, 0);
    Ref<Action> a = map.action(0);
    // Reaching 0.5 is enough for the press, and the action is active in this frame through that
    // edge alone, not through its value.
    frame({{30, 0.5f}});
    EXPECT_TRUE(a->wasPressed());
    EXPECT_TRUE(a->isActive());
    frame({});
    EXPECT_FALSE(a->isActive()); // 0.5 is not beyond 0.5
    frame({{30, -0.7f}});        // magnitude above, from above: no edge
    EXPECT_FALSE(a->wasPressed());
    EXPECT_FALSE(a->wasReleased());
    EXPECT_TRUE(a->isActive());
}

TEST_F(ActionMapTest, TwoKeysOnOneActionFollowTheLatestEvent) {
    map.addAction(0, "forward");
    map.bindCode(113, 0); // w
    map.bindCode(135, 0); // up
    Ref<Action> forward = map.action(0);
    // With two codes on one action, the one bound last is reported.
    EXPECT_EQ(forward->getInputCode(), 135);

    frame({{113, 1.0f}});
    // The first key is never released, but the second key's 0 overwrites the shared value. The
    // action therefore counts as released while one of its keys is still down.
    frame({{135, 1.0f}, {135, 0.0f}});
    EXPECT_EQ(forward->getValue(), 0.0f);
    EXPECT_TRUE(forward->wasReleased());
}

TEST_F(ActionMapTest, ResetReleasesEverythingBoundToTheFirstPad) {
    map.addAction(0, "fire");
    map.addAction(1, "jump");
    map.addAction(2, "padJump");
    map.bindCode(1, 0);
    map.bindCode(zv::padInputCode(10, 0), 1);
    map.bindCode(zv::padInputCode(10, 1), 2);
    // The plain code 10 reaches the action bound to padInputCode(10, 0): the first pad's codes are
    // the unshifted ones.
    frame({{1, 1.0f}, {10, 1.0f}, {zv::padInputCode(10, 1), 1.0f}});

    // Written out in place of frame(), whose pump() would come between the reset and the update
    // that has to see its releases.
    input.reset();
    map.update();
    EXPECT_TRUE(map.action(0)->wasReleased());
    EXPECT_TRUE(map.action(1)->wasReleased());
    EXPECT_EQ(map.action(0)->getValue(), 0.0f);
    // The second pad's codes are not part of the reset.
    EXPECT_FALSE(map.action(2)->wasReleased());
    EXPECT_EQ(map.action(2)->getValue(), 1.0f);
}

TEST_F(ActionMapTest, FilteredAxisIsSmoothedBeforeTheDeadZone) {
    Ref<FilteredAction> view(new FilteredAction(17));
    view->setThreshold(0.25f);
    view->setHalfLife(0.1f);
    // A frame as long as the half-life moves the value half the way to the input: from 0 to 0.5,
    // then from 0.5 to 0.75. Only the first step crosses the threshold of 0.25, so only it is a
    // press.
    view->setDeltaTime(0.1f);
    map.setAction(17, "horzView", view);
    map.bindCode(6, 17);

    frame({{6, 1.0f}});
    // The qualified call reads the smoothed value as stored; FilteredAction's own getValue() would
    // also apply the dead zone and the curve.
    EXPECT_NEAR(view->Action::getValue(), 0.5f, 1e-6f);
    EXPECT_TRUE(view->wasPressed());
    frame({{6, 1.0f}});
    EXPECT_NEAR(view->Action::getValue(), 0.75f, 1e-6f);
    EXPECT_FALSE(view->wasPressed());

    // Without a frame time the old value is kept (k = 1).
    Ref<FilteredAction> still(new FilteredAction(18));
    // No frame time is set on this action, so neither the 1 nor the -1 can move it away from 0.
    still->setThreshold(0.25f);
    still->setHalfLife(0.1f);
    still->setValue(1.0f);
    still->setValue(-1.0f);
    EXPECT_EQ(still->Action::getValue(), 0.0f);
    EXPECT_FALSE(still->wasPressed());
}

TEST_F(ActionMapTest, LookUpsByIdNameAndCode) {
    // The play map's layout: 21 ids, 19 of them used.
    map.resize(21);
    for (int id = 0; id < 19; ++id)
        map.addAction(id, std::string("a").append(std::to_string(id)));
    EXPECT_EQ(map.size(), 21);
    EXPECT_TRUE(map.action(18).isValid());
    EXPECT_TRUE(map.action(19).isNull());
    EXPECT_TRUE(map.action(21).isNull());
    EXPECT_TRUE(map.action(-1).isNull());
    EXPECT_TRUE(map.findByName("nothing").isNull());
    EXPECT_TRUE(map.findByCode(52).isNull());

    // A code drives one action; binding it again moves it.
    map.bindCode(52, 0);
    map.bindCode(52, 1);
    EXPECT_EQ(map.findByCode(52), map.action(1));
    map.bindCode(60, 40); // no such id: nothing happens
    EXPECT_TRUE(map.findByCode(60).isNull());

    // setAction grows the array and replaces by id and by name.
    Ref<Action> old = map.action(2);
    EXPECT_EQ(old.useCount(), 3); // id, name and this copy
    map.setAction(2, "a2", Ref<Action>(new Action(2)));
    // Replacing must change both the entry by id and the one by name; a forgotten one would keep
    // the old action alive and leave the two look-ups disagreeing.
    EXPECT_EQ(old.useCount(), 1);
    map.setAction(30, "late", Ref<Action>(new Action(30)));
    // Id 30 needs 31 entries.
    EXPECT_EQ(map.size(), 31);

    // Shrinking releases the cut entries' handles.
    Ref<Action> kept = map.action(10);
    map.resize(5);
    EXPECT_TRUE(map.action(10).isNull());
    EXPECT_EQ(kept.useCount(), 2); // the name still holds it
}

TEST_F(ActionMapTest, ViewSmoothingGoesToTheViewActions) {
    Ref<FilteredAction> h(new FilteredAction(17)), v(new FilteredAction(18));
    map.setAction(17, "horzView", h);
    map.setAction(18, "vertView", v);
    // The action gets the size of the half-life without its sign, while the map keeps the signed
    // number and returns it as given.
    map.setViewSmoothing(-0.2f, 0.012f);
    EXPECT_FLOAT_EQ(h->getHalfLife(), 0.2f);
    EXPECT_FLOAT_EQ(v->getHalfLife(), 0.012f);
    EXPECT_FLOAT_EQ(map.getYawSmoothing(), -0.2f);
    EXPECT_FLOAT_EQ(map.getPitchSmoothing(), 0.012f);
}

TEST(FilteredActionTest, DeadZoneScaleAndExponent) {
    struct Case {
        float exponent;
        float scale;
        float in;
        float stored;
        float out;
    };
    // Input below the threshold of 0.5 is stored as 0, and the rest is stretched to the full
    // range: 0.75 gives (0.75 - 0.5) / 0.5 = 0.5. The scale is applied before the exponent, so
    // scale 2 and exponent 2 give (0.5 * 2) squared = 1, not 0.5. The sign survives an even
    // exponent: -0.75 becomes -0.25.
    const Case cases[] = {
        {1.0f, 1.0f, 0.3f, 0.0f, 0.0f},    {1.0f, 1.0f, 0.75f, 0.75f, 0.5f},
        {1.0f, 1.0f, -1.0f, -1.0f, -1.0f}, {2.0f, 1.0f, -0.75f, -0.75f, -0.25f},
        {2.0f, 2.0f, 0.75f, 0.75f, 1.0f},  {1.0f, -2.0f, 1.0f, 1.0f, -2.0f},
        {0.0f, 1.0f, 0.75f, 0.75f, 1.0f},
    };
    for (const Case& c : cases) {
        FilteredAction a(0);
        a.setExponent(c.exponent);
        a.setScale(c.scale);
        a.setValue(c.in);
        EXPECT_FLOAT_EQ(a.Action::getValue(), c.stored) << c.in;
        EXPECT_FLOAT_EQ(a.getValue(), c.out) << c.in << " exponent " << c.exponent;
    }
}

TEST(FilteredActionTest, ResponseCurveAndMax) {
    EXPECT_EQ(zv::responseCurve(0.5f, 2.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(zv::responseCurve(-0.5f, 1.0f, 3.0f), -0.125f);
    // Zero input stays zero even with exponent 0, where a plain power would give 1 and a stick at
    // rest would move the view.
    EXPECT_EQ(zv::responseCurve(0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ(zv::maxFloat(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(zv::maxFloat(3.0f, 2.0f), 3.0f);
}

// Log lines are checked in a child process, so the global channels of this
// test program keep the streams other tests expect.
TEST(FilteredActionTest, NegativeExponentIsRefusedWithOneLine) {
    // The threadsafe style starts the test program anew for the child and does not just fork it in
    // its present state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 1 if the refused exponent replaced the 2 set before it. The pattern is
    // anchored at both ends, so any further output on the error stream fails the test too.
    EXPECT_EXIT(
        {
            zv::errorLog.addStream(&std::cerr);
            FilteredAction a(0);
            a.setExponent(2.0f);
            a.setExponent(-1.0f);
            if (a.getExponent() != 2.0f)
                std::exit(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^negative exponents for actions are not allowed!\n$");
}

} // namespace
