#pragma once
// Picture checks that know what they look at. One frame of the running level
// is drawn twice, the second time without one kind of thing (the characters,
// the particles, the decals, the heads-up display, the water, a named
// object); the bounds of those things are projected to the screen, and the
// difference between the two pictures is read against the boxes: it must lie
// inside them and cover a good share of each.
//
//     // In a replaced game state, after zv::GameState::update(dt): the
//     // frame's visible sets are gathered in its update and emptied after it.
//     zv::test::HiddenDifference d = zv::test::compareWithout(zv::test::hideCharacters());
//     EXPECT_GT(d.insideShare(), 0.9);
//     for (const zv::test::BoxCover& box : d.boxes)
//         EXPECT_GT(box.cover(), 0.2) << box.box.name;
//
// Pixels are counted from the bottom-left corner, as GL reads them. Main
// thread only, with the game's GL context current.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/MeshInstance.h"
#include "core/ConsoleVariable.h"
#include "effects/PSystem.h"
#include "render/GL.h"
#include "render/ImageResource.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "states/GameState.h"
#include "tools/content/Units.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv::test {

// A picture read back from the frame: RGB rows, the bottom row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
    // Written as a TGA (bottom-left origin, as stored) for a person to look
    // at; false when it could not be written.
    bool write(const std::string& path) const {
        Ref<ImageResource> image = ImageResource::create(static_cast<std::uint32_t>(width),
                                                         static_cast<std::uint32_t>(height), 3,
                                                         ImageResource::typeUnsignedByte, true);
        if (image.isNull() || rgb.empty())
            return false;
        std::copy(rgb.begin(), rgb.end(), image->getData());
        return image->write(path);
    }
};

// A named rectangle of pixels, x0 <= x < x1 and y0 <= y < y1.
struct ScreenBox {
    std::string name;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    int area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// What the window shows now, read back as it stands.
inline Picture readFrame() {
    Picture picture;
    getViewportSize(picture.width, picture.height);
    picture.rgb.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3, 0);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
    return picture;
}

// The frame as it is drawn now: the world, its effects and the display.
inline Picture drawFrame() {
    GameState::drawWorld();
    return readFrame();
}

// Where a world point lands on the screen of the current view, in pixels
// with its depth in w (eye units ahead); nothing for a point behind the eye.
inline std::optional<Vector4> projectPoint(const Vector4& point) {
    const Matrix4& view = *getViewMatrix();
    const Matrix4& projection = *getProjectionMatrix();
    Vector4 p(point.x, point.y, point.z, 1.0f);
    const Vector4 eye = Vector4::transformed(view, p);
    const Vector4 clip = Vector4::transformed(projection, eye);
    if (clip.w <= 0.01f)
        return std::nullopt;
    int width = 0, height = 0;
    getViewportSize(width, height);
    return Vector4((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width),
                   (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(height), 0.0f, clip.w);
}

// The screen rectangle around a world sphere (the box about the cube that
// holds it), cut to the screen; nothing when it lies off the screen or
// reaches behind the eye.
inline std::optional<ScreenBox> projectSphere(const std::string& name, const Vector4& centre, float radius) {
    int width = 0, height = 0;
    getViewportSize(width, height);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector4 p(centre.x + ((corner & 1) ? radius : -radius), centre.y + ((corner & 2) ? radius : -radius),
                        centre.z + ((corner & 4) ? radius : -radius), 1.0f);
        const std::optional<Vector4> s = projectPoint(p);
        if (!s)
            return std::nullopt;
        x0 = std::min(x0, s->x);
        y0 = std::min(y0, s->y);
        x1 = std::max(x1, s->x);
        y1 = std::max(y1, s->y);
    }
    ScreenBox box{name, std::max(0, static_cast<int>(std::floor(x0))), std::max(0, static_cast<int>(std::floor(y0))),
                  std::min(width, static_cast<int>(std::ceil(x1))), std::min(height, static_cast<int>(std::ceil(y1)))};
    if (box.area() <= 0)
        return std::nullopt;
    return box;
}

// The smallest box holding both; the first one's name.
inline ScreenBox unite(const ScreenBox& a, const ScreenBox& b) {
    return {a.name, std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The screen box of a particle system's live particles, each a sphere as
// wide as its sprite, and never of less than a tenth of a metre radius.
inline std::optional<ScreenBox> projectParticles(const std::string& name, const PSystem& system) {
    std::optional<ScreenBox> all;
    if (!system.positions.exists())
        return all;
    for (std::uint32_t i = 0; i < system.Count; ++i) {
        if (!system.isLive(i))
            continue;
        Vector4 p(system.positions[i].x, system.positions[i].y, system.positions[i].z, 1.0f);
        if (system.localSpace)
            p = Vector4::transformed(system.localMatrix, p);
        float size = content::units(0.1f);
        if (system.sizes.exists()) {
            const ParticleExtents& e = system.sizes[i];
            size = std::max({std::fabs(e.left), std::fabs(e.right), std::fabs(e.top), std::fabs(e.bottom), size});
        }
        if (std::optional<ScreenBox> box = projectSphere(name, p, size))
            all = all ? unite(*all, *box) : *box;
    }
    return all;
}

// One kind of thing to take out of the frame: how to hide it and show it
// again, and where it stands on the screen.
struct Hider {
    std::string what;
    std::function<void()> hide;
    std::function<void()> show;
    std::vector<ScreenBox> boxes;
};

// Hides by a console switch ("render.particles", "render.decals",
// "render.gui", "render.water"), set to 0 and put back; the boxes are the
// caller's.
inline Hider hideSwitch(const std::string& variable, std::vector<ScreenBox> boxes) {
    auto previous = std::make_shared<std::string>();
    Hider hider;
    hider.what = variable;
    hider.hide = [variable, previous] {
        if (ConsoleVariableBase* v = findConsoleVariable(variable)) {
            *previous = v->valueString();
            v->setFromString("0");
        }
    };
    hider.show = [variable, previous] {
        if (ConsoleVariableBase* v = findConsoleVariable(variable))
            v->setFromString(*previous);
    };
    hider.boxes = std::move(boxes);
    return hider;
}

namespace detail {

// What the objects give the frame, gathered as they give it.
struct Drawables {
    std::vector<const void*> pointers;
    bool has(const void* p) const { return std::find(pointers.begin(), pointers.end(), p) != pointers.end(); }
};

// The lists of one visible set that objects add to, kept whole to be put
// back after the picture without them.
struct SavedSet {
    std::vector<MeshInstance*> meshes, bloodMeshes;
    std::vector<VisibleSet::ChunkEntry> meshChunks;
    std::vector<VisibleSet::ParticleEntry> particleSystems, blurParticleSystems;
    std::vector<RenderNode*> renderNodes, velocityRenderNodes;
    std::vector<CharacterGlow> characterGlows;
    std::vector<Ref<Light>> lights;
};

template <class T> std::vector<T> copyOf(const Array<T>& list) {
    return std::vector<T>(list.data, list.data + list.count);
}
template <class T> void refill(Array<T>& list, const std::vector<T>& from) {
    list.clear();
    for (const T& item : from)
        list.append(item);
}
template <class T, class Keep> void keepOnly(Array<T>& list, Keep keep) {
    const std::vector<T> all = copyOf(list);
    list.clear();
    for (const T& item : all)
        if (keep(item))
            list.append(item);
}

inline SavedSet save(const VisibleSet& set) {
    return {copyOf(set.meshes),         copyOf(set.bloodMeshes),         set.meshChunks,
            set.particleSystems,        set.blurParticleSystems,         copyOf(set.renderNodes),
            copyOf(set.velocityRenderNodes), copyOf(set.characterGlows), copyOf(set.lights)};
}

inline void restore(VisibleSet& set, const SavedSet& saved) {
    refill(set.meshes, saved.meshes);
    refill(set.bloodMeshes, saved.bloodMeshes);
    set.meshChunks = saved.meshChunks;
    set.particleSystems = saved.particleSystems;
    set.blurParticleSystems = saved.blurParticleSystems;
    refill(set.renderNodes, saved.renderNodes);
    refill(set.velocityRenderNodes, saved.velocityRenderNodes);
    refill(set.characterGlows, saved.characterGlows);
    refill(set.lights, saved.lights);
}

inline void remove(VisibleSet& set, const Drawables& hidden) {
    keepOnly(set.meshes, [&](MeshInstance* m) { return !hidden.has(m); });
    keepOnly(set.bloodMeshes, [&](MeshInstance* m) { return !hidden.has(m); });
    std::erase_if(set.meshChunks, [&](const VisibleSet::ChunkEntry& e) { return hidden.has(e.instance); });
    std::erase_if(set.particleSystems, [&](const VisibleSet::ParticleEntry& e) { return hidden.has(e.system); });
    std::erase_if(set.blurParticleSystems, [&](const VisibleSet::ParticleEntry& e) { return hidden.has(e.system); });
    keepOnly(set.renderNodes, [&](RenderNode* n) { return !hidden.has(n); });
    keepOnly(set.velocityRenderNodes, [&](RenderNode* n) { return !hidden.has(n); });
    keepOnly(set.characterGlows, [&](const CharacterGlow& g) { return !hidden.has(g.mesh); });
    keepOnly(set.lights, [&](const Ref<Light>& l) { return !hidden.has(l.get()); });
}

// Fills the hider's steps: the drawables leave the camera's, the
// reflection's and the shadow's sets, and come back whole.
inline void takeOut(Hider& hider, const std::shared_ptr<Drawables>& hidden) {
    auto saved = std::make_shared<std::vector<SavedSet>>();
    hider.hide = [hidden, saved] {
        saved->clear();
        for (VisibleSet* set : {&visibleSet, &reflectedSet, &shadowSet}) {
            saved->push_back(save(*set));
            remove(*set, *hidden);
        }
    };
    hider.show = [saved] {
        int k = 0;
        for (VisibleSet* set : {&visibleSet, &reflectedSet, &shadowSet})
            restore(*set, (*saved)[static_cast<std::size_t>(k++)]);
    };
}


} // namespace detail

// Hides the objects: what each gives the frame (meshes, particle systems,
// lights, render nodes) is taken out of the camera's, the reflection's and
// the shadow's sets for the second picture. A box per object on the screen,
// about its meshes' spheres and its particles, named by the object.
inline Hider hideObjects(const std::vector<Object*>& objects, const std::string& what) {
    auto hidden = std::make_shared<detail::Drawables>();
    Hider hider;
    hider.what = what;
    for (Object* object : objects) {
        if (!object)
            continue;
        VisibleSet own;
        object->addToVisibleSet(own);
        std::optional<ScreenBox> box;
        auto add = [&](const std::optional<ScreenBox>& b) {
            if (b)
                box = box ? unite(*box, *b) : *b;
        };
        for (std::uint32_t i = 0; i < own.meshes.count; ++i) {
            MeshInstance* mesh = own.meshes[i];
            hidden->pointers.push_back(mesh);
            const MeshInstance::WorldSphere& sphere = mesh->getWorldSphere();
            add(projectSphere(object->getName(), sphere.centre, sphere.radius));
        }
        for (const VisibleSet::ParticleEntry& entry : own.particleSystems) {
            hidden->pointers.push_back(entry.system);
            add(projectParticles(object->getName(), *entry.system));
        }
        for (const VisibleSet::ParticleEntry& entry : own.blurParticleSystems) {
            hidden->pointers.push_back(entry.system);
            add(projectParticles(object->getName(), *entry.system));
        }
        for (std::uint32_t i = 0; i < own.renderNodes.count; ++i)
            hidden->pointers.push_back(own.renderNodes[i]);
        for (std::uint32_t i = 0; i < own.lights.count; ++i)
            hidden->pointers.push_back(own.lights[i].get());
        if (box)
            hider.boxes.push_back(*box);
    }
    detail::takeOut(hider, hidden);
    return hider;
}

// Hides the particle systems (a squib's, a blast's) from the frame's sets;
// one box about the live particles of them all.
inline Hider hideParticleSystems(const std::vector<PSystem*>& systems, const std::string& what) {
    auto hidden = std::make_shared<detail::Drawables>();
    Hider hider;
    hider.what = what;
    std::optional<ScreenBox> box;
    for (PSystem* system : systems) {
        if (!system)
            continue;
        hidden->pointers.push_back(system);
        if (std::optional<ScreenBox> b = projectParticles(what, *system))
            box = box ? unite(*box, *b) : *b;
    }
    if (box)
        hider.boxes.push_back(*box);
    detail::takeOut(hider, hidden);
    return hider;
}


// The level's characters, the player excepted.
inline Hider hideCharacters() {
    std::vector<Object*> characters;
    if (Level* level = currentLevelPointer())
        for (std::uint32_t i = 0; i < level->characters.count; ++i)
            if (Object* c = level->characters[i].get(); c && c->getKind() != playerKind)
                characters.push_back(c);
    return hideObjects(characters, "the characters");
}

// The level's object of that name.
inline Hider hideObject(const std::string& name) {
    Level* level = currentLevelPointer();
    Ref<Object> object = level ? level->findObject(name) : Ref<Object>();
    return hideObjects({object.get()}, name);
}

// How much of a box the difference covers.
struct BoxCover {
    ScreenBox box;
    std::uint32_t changed = 0;
    double cover() const { return box.area() > 0 ? static_cast<double>(changed) / box.area() : 0.0; }
};

// The two pictures and where they differ.
struct HiddenDifference {
    Picture with, without;
    std::vector<BoxCover> boxes;
    // Pixels whose largest channel difference passes the threshold, and of
    // those the ones inside a box.
    std::uint32_t changed = 0;
    std::uint32_t changedInside = 0;
    int threshold = 0;

    double insideShare() const { return changed ? static_cast<double>(changedInside) / changed : 0.0; }
    // The largest channel difference at a pixel.
    int difference(int x, int y) const {
        const std::uint8_t* a = with.at(x, y);
        const std::uint8_t* b = without.at(x, y);
        return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
    }
    // For a person to look at: the picture darkened, the changed pixels
    // white and the boxes' edges red.
    Picture marked() const {
        Picture out = with;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                auto* p = const_cast<std::uint8_t*>(out.at(x, y));
                const bool change = difference(x, y) >= threshold;
                for (int k = 0; k < 3; ++k)
                    p[k] = change ? 255 : static_cast<std::uint8_t>(p[k] / 3);
            }
        for (const BoxCover& b : boxes)
            for (int y = b.box.y0; y < b.box.y1; ++y)
                for (int x = b.box.x0; x < b.box.x1; ++x)
                    if (x == b.box.x0 || y == b.box.y0 || x == b.box.x1 - 1 || y == b.box.y1 - 1) {
                        auto* p = const_cast<std::uint8_t*>(out.at(x, y));
                        p[0] = 255;
                        p[1] = p[2] = 0;
                    }
        return out;
    }
    // The three pictures under the name: _with, _without and _marked.
    void write(const std::string& stem) const {
        with.write(stem + "_with.tga");
        without.write(stem + "_without.tga");
        marked().write(stem + "_marked.tga");
    }
};

// The frame drawn with the things and again without them (the frame the
// game then presents is its own); boxes grown by margin pixels on each side
// hold what spills over an edge (smoothing, a glow).
inline HiddenDifference compareWithout(const Hider& hider, int threshold = 16, int margin = 2) {
    HiddenDifference d;
    d.threshold = threshold;
    // The frame's first drawing blurs what moved since the last frame shown
    // and moves the motion blur's history on to this view: the two pictures
    // compared are drawn after it, both still.
    drawFrame();
    d.with = drawFrame();
    if (hider.hide)
        hider.hide();
    d.without = drawFrame();
    if (hider.show)
        hider.show();
    for (ScreenBox box : hider.boxes) {
        box.x0 = std::max(0, box.x0 - margin);
        box.y0 = std::max(0, box.y0 - margin);
        box.x1 = std::min(d.with.width, box.x1 + margin);
        box.y1 = std::min(d.with.height, box.y1 + margin);
        d.boxes.push_back({box, 0});
    }
    for (int y = 0; y < d.with.height; ++y)
        for (int x = 0; x < d.with.width; ++x) {
            if (d.difference(x, y) < threshold)
                continue;
            ++d.changed;
            bool inside = false;
            for (BoxCover& b : d.boxes)
                if (b.box.contains(x, y)) {
                    ++b.changed;
                    inside = true;
                }
            d.changedInside += inside ? 1u : 0u;
        }
    return d;
}

} // namespace zv::test
