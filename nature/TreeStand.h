#pragma once
// Tree stands: the trees of one model kept together for the per-frame step.
//
// Every kit tree instance with a model has a place in that model's stand:
// its translation and the span of squared distances over which its level of
// detail holds still, in packed arrays, with a pointer back to the
// instance. Trees join when they take a model (at level load) and leave when
// they change model or are destroyed; the last tree of a stand moves into a
// leaving tree's place.
//
// A tree object does not step its tree itself: its visibility update only
// asks for a step (KitTreeInstance::requestStep, with the tree's visibility),
// and one call after the world's visibility updates (stepTreeStands) steps
// every asked-for tree of every stand. An ask stands from pass to pass until
// the next one replaces it; a tree whose steps are held (the members of a far
// group, which are stepped only when the group's visibility changes) asks
// for one step at a time, and a tree taken out of the level stops asking. That call measures the distances of
// four trees at a time and passes over those whose levels hold still, then
// takes the rest in stand order: the full steps (billboard slots handed
// out, activated and deactivated) one by one, then the trees that only fade
// between two levels, their fades four at a time. A tree asked for twice
// before the pass is stepped once, with the visibility it was asked for
// last. The results are those of stepping each asked-for tree alone
// (KitTreeInstance::update) in stand order.
//
// Main thread only.

#include <cstdint>
#include <vector>

namespace zv {

class KitTreeInstance;
class TreeModel;

class TreeStand {
public:
    explicit TreeStand(TreeModel* model) : model(model) {}

    std::uint32_t size() const { return static_cast<std::uint32_t>(trees.size()); }

    // Appends the tree at the translation; its span is none yet. Returns its
    // index.
    std::uint32_t join(KitTreeInstance* tree, const float* translation);
    // Takes the tree at the index out; the last tree moves into its place
    // (and is told its new index).
    void leave(std::uint32_t index);
    // Steps the asked-for trees and clears every ask.
    void step(bool halfDetail);

    // What a tree's state word tells, as of its last full step and while
    // its distance stays in its span: a step out of view (stillOut) or in
    // view (stillIn) would leave everything as it is; one out of view
    // (fadeOut) or in view (fadeIn) would only move the fade; the fade moves
    // the billboard, not a leaf level (fadesBillboard).
    static constexpr std::uint32_t stillOut = 1, stillIn = 2, fadeOut = 4, fadeIn = 8, fadesBillboard = 16;
    // Added to an ask that is used up by one pass.
    static constexpr std::uint32_t askOnce = 4;

    TreeModel* model;
    // Per tree: the translation; the squared distances over which its levels
    // hold still, taken under the settings count spanOf (0: none taken); the
    // leaf level that fades there (as a float); its state word; the step
    // asked for (0 none, 1 out of view, 2 in view, with askOnce for a
    // single pass).
    std::vector<float> x, y, z, low, high, level;
    std::vector<std::uint32_t> spanOf, state, asked;
    std::vector<KitTreeInstance*> trees;
    // Set when an ask with askOnce may be among them.
    bool onceAsked = false;
};

// The stand of the model; created (and listed last) when it has none and
// create is set, else null.
TreeStand* treeStandOf(const TreeModel* model, bool create);
// Called when a stand has lost its last tree: it is dropped.
void dropTreeStandIfEmpty(TreeStand* stand);
// Every stand, in the order they were made.
const std::vector<TreeStand*>& treeStands();
// Steps the asked-for trees of every stand, stands in order; halfDetail is
// the render options' lowest-detail flag (every distance counted twice).
void stepTreeStands(bool halfDetail);

} // namespace zv
