// Water surfaces: the settings file, the box, the update and the ripples.
// Drawing is in WaterSurface_draw.cpp.

#include "nature/WaterSurface.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "effects/PSystem.h"
#include "nature/Nature_local.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"

namespace zv {

namespace {

// Settings texts by path. Only the text is shared; a path that failed to open isn't entered, so
// the next load tries the file again.
std::map<std::string, std::string> settingsTexts;
// One sound for all surfaces, filled by loadWaterShaders through waterSplashSound and dropped by
// clearWaterCache. While it is null, splashes are silent.
Ref<SoundEffect> splashSound;
// "speed" scales the surface animation; "waterfudge" lifts the reflection's
// clip plane off the surface so that its edge does not flicker.
float animationSpeed = 1.0f;

void bindVariables() {
    // The static is initialised once, so the variable is bound by the first surface made and not
    // again by later ones.
    static const bool bound = [] {
        bindConsoleVariable("speed", &animationSpeed);
        return true;
    }();
    (void)bound;
}

// Settings can be parsed without a current GL context; parse then loads the textures but leaves
// out their upload.
bool uploadsPossible() {
    return sdlHasCurrentGLContext();
}

} // namespace

void releaseWaterPrograms();

WaterSurface::WaterSurface() {
    bindVariables();
    // setPosition replaces plane 0, so this plane has to be added first. It faces down: for a
    // surface at 10, a point at height 7 gives -7 + 10 = 3, positive under the water.
    clipHull.addPlane(Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    freeRipples.reserve(ripplePoolSize);
    activeRipples.reserve(ripplePoolSize);
    for (std::uint32_t i = 0; i < ripplePoolSize; ++i) {
        auto* ripple = new Ripple;
        // Ripples 27, 28 and 29 get a splash system. addSplash takes from the back of the free
        // list, so a new surface hands these out first.
        if (i >= ripplePoolSize - splashRipples)
            ripple->splash = PSystem::load(waterSplashSystemFile, true);
        freeRipples.push_back(ripple);
    }
}

WaterSurface::~WaterSurface() {
    clearRipples();
}

void WaterSurface::setPosition(const Vector4& value) {
    position = value;
    clipHull.setPlane(0, Vector4(0.0f, -1.0f, 0.0f, value.y));
}

void WaterSurface::getBounds(Vector4& minimum, Vector4& maximum) const {
    minimum = Vector4(position.x - halfWidth, position.y - height, position.z - halfDepth, position.w);
    maximum = Vector4(position.x + halfWidth, position.y, position.z + halfDepth, position.w);
}

// For a middle of 0 and a half width of 100, x = 130 gives 30 and x = 50 gives 0. The y part is
// not cut to zero inside the box: it stays the plain distance to the surface height.
Vector4 WaterSurface::distanceTo(const Vector4& point) const {
    const auto outside = [](float p, float centre, float half) {
        const float d = std::fabs(p - centre) - half;
        return d > 0.0f ? d : 0.0f;
    };
    return Vector4(outside(point.x, position.x, halfWidth), std::fabs(point.y - position.y),
                   outside(point.z, position.z, halfDepth), 0.0f);
}

bool WaterSurface::isInside(const Vector4& p) const {
    return p.y > position.y - height && p.y < position.y && p.x > position.x - halfWidth &&
           p.x < position.x + halfWidth && p.z > position.z - halfDepth && p.z < position.z + halfDepth;
}

bool WaterSurface::isCameraInside() const {
    return isInside(*getCameraPosition());
}

void WaterSurface::update(float dt) {
    for (Ripple* ripple : activeRipples) {
        ripple->age += dt;
        if (ripple->splash.isValid())
            ripple->splash->update(dt, true);
    }
    // Closes the gaps in place: kept never passes the reading position, so no unread entry is
    // overwritten. Expired ripples go back to the free list, which leaves each ripple in exactly
    // one of the two lists.
    std::size_t kept = 0;
    for (Ripple* ripple : activeRipples) {
        if (ripple->lifetime <= ripple->age)
            freeRipples.push_back(ripple);
        else
            activeRipples[kept++] = ripple;
    }
    activeRipples.resize(kept);

    // The "speed" variable scales only this animation; ripples and layer offsets run on the plain
    // frame time.
    if (surfaceAnimation.isValid())
        surfaceAnimation->update(animationSpeed * dt);
    time += dt;
    // Each layer's offset runs round a circle at its own pace, so the layers don't drift in step.
    // Layer 1 has radius 1 and turns 0.1 radians a second, a round of about 63 seconds; layer 3
    // has radius 10 and takes about 628. Layer 3 also turns the opposite way to the other three.
    const float b = 0.1f * time;
    shift[0][0] = 3.3333f * std::sin(0.3f * b);
    shift[0][1] = 3.3333f * std::cos(0.3f * b);
    shift[1][0] = std::sin(b);
    shift[1][1] = std::cos(b);
    shift[2][0] = 2.0f * std::cos(-0.5f * b);
    shift[2][1] = 2.0f * std::sin(-0.5f * b);
    shift[3][0] = 10.0f * std::cos(0.1f * b);
    shift[3][1] = 10.0f * std::sin(0.1f * b);
}

bool WaterSurface::addSplash(float x, float z, float size, float strength, bool effects) {
    if (freeRipples.empty())
        return false;
    // A ripple of no size would fade by age / 0: nothing to show.
    if (!(size > 0.0f))
        return false;
    Ripple* ripple = freeRipples.back();
    freeRipples.pop_back();
    ripple->age = 0.0f;
    ripple->lifetime = size;
    ripple->maxRadius = 3.0f * size;
    ripple->x = x;
    ripple->z = z;
    // The splash needs a ripple that carries a system. A hard entry that draws one of the others
    // gets the ring alone, without sound.
    if (strength > 8.0f && effects && ripple->splash.isValid()) {
        // Starts from the emitter's own matrix and replaces only the translation, so its rotation
        // and scale are kept.
        Matrix4 transform = ripple->splash->emitterMatrix;
        transform.M[12] = x;
        transform.M[13] = position.y;
        transform.M[14] = z;
        ripple->splash->setTransform(transform);
        // The system may have run for an earlier use of this pooled ripple, so it is reset before
        // it is activated.
        ripple->splash->reset();
        ripple->splash->activate();
        if (splashSound.isValid()) {
            // The shared sound is moved to the newest splash before it plays.
            splashSound->setPosition(Vector4(x, position.y, z, 1.0f));
            splashSound->play();
        }
    }
    activeRipples.push_back(ripple);
    return true;
}

// Halfway through its life, t = 0.5, a ripple with a largest radius of 6 has alpha 0.75 and radius
// 3. The lifetime must not be zero; addSplash sees to that.
void WaterSurface::rippleLook(const Ripple& ripple, float& alpha, float& radius) {
    const float t = ripple.age / ripple.lifetime;
    alpha = 1.0f - t * t;
    radius = t * ripple.maxRadius;
}

void WaterSurface::addParticles(VisibleSet& set) {
    for (Ripple* ripple : activeRipples)
        if (ripple->splash.isValid() && ripple->splash->active)
            set.addParticleSystem(ripple->splash.get());
}

// Deletes the whole pool, free and running, so it belongs to the end of a surface's life:
// afterwards addSplash finds no free ripple and returns false.
void WaterSurface::clearRipples() {
    for (std::vector<Ripple*>* list : {&freeRipples, &activeRipples}) {
        for (Ripple* ripple : *list)
            delete ripple;
        list->clear();
    }
}

// ---------------------------------------------------------------------------
// Settings

Ref<WaterSurface> loadWaterSettings(const std::string& path) {
    auto cached = settingsTexts.find(path);
    if (cached == settingsTexts.end()) {
        std::string text;
        if (!readWholeText(path, text))
            return {};
        cached = settingsTexts.emplace(path, std::move(text)).first;
    }
    // Parsed anew on each call, because every water needs a surface of its own with its own place
    // and ripples.
    return loadWaterSettingsText(path, cached->second);
}

Ref<WaterSurface> loadWaterSettingsText(const std::string& path, const std::string& text) {
    Ref<WaterSurface> surface(new WaterSurface);
    // Set before parsing, since the warnings quote it. WaterObject::writeLevel later writes this
    // name as the settings path.
    surface->name = path;
    surface->parse(text);
    return surface;
}

void WaterSurface::parse(const std::string& text) {
    std::istringstream in(text);
    // Reads into a temporary first, so a line that breaks off leaves the earlier values whole. The
    // stream's error state is cleared on failure; otherwise the next readToken would fail and the
    // remaining keys would be lost.
    const auto readFloats = [&](const std::string& key, float* values, int count) {
        float read[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < count; ++i)
            if (!readFloat(in, read[i])) {
                in.clear();
                warningLog.write("Water settings \"", name, "\": ", key, " needs ", count, " numbers\n");
                return false;
            }
        std::copy(read, read + count, values);
        return true;
    };
    std::string key;
    while (readToken(in, key)) {
        if (key == "MurkColor") {
            readFloats(key, murkColor, 3);
        } else if (key == "MurkFalloff") {
            readFloats(key, &murkFalloff, 1);
        } else if (key == "Tannin") {
            // Tannin is switched on only by a complete line; otherwise the surface keeps its
            // defaults and drawTannin skips it.
            if (readFloats(key, tannin, 3))
                tanninOn = 1;
        } else if (key == "ReflectionDisturbance" || key == "RefractionDisturbance") {
            float x = 0.0f;
            if (readFloats(key, &x, 1)) {
                // The two keys first differ at their fourth letter, 'l' against 'r'. The second
                // component is made 1.3 times the first: 0.5 gives 0.5 and 0.65.
                float* mag = key[1] == 'e' && key[2] == 'f' && key[3] == 'l' ? reflectionMag : refractionMag;
                mag[0] = x;
                mag[1] = 1.3f * x;
            }
        } else if (key == "Tint") {
            readFloats(key, tint, 3);
        } else if (key == "SurfaceAnimation") {
            std::string base;
            std::int32_t frames = 0;
            float seconds = 0.0f;
            if (!readToken(in, base) || !readInt(in, frames) || !readFloat(in, seconds)) {
                in.clear();
                warningLog.write("Water settings \"", name, "\": SurfaceAnimation needs a name, a count and seconds\n");
                continue;
            }
            surfaceAnimationName = base;
            surfaceAnimationFrames = frames;
            surfaceAnimationSeconds = seconds;
            // The count is the file's; one frame is what the water loads.
            surfaceAnimation = AnimatedTexture::load(base, 1);
            if (surfaceAnimation.isValid()) {
                for (std::uint32_t i = 0; i < surfaceAnimation->getFrameCount(); ++i)
                    if (Ref<Texture> frame = surfaceAnimation->getFrame(i); frame.isValid()) {
                        frame->applyLowResolution(false);
                        frame->setMipmapFilter(GL_LINEAR);
                    }
                surfaceAnimation->setLength(seconds);
                if (uploadsPossible())
                    surfaceAnimation->contextUpload(true);
            }
        } else if (key == "RippleTexture") {
            std::string path;
            if (!readToken(in, path))
                break;
            rippleTexture = getTexture(path, true);
            if (rippleTexture.isValid()) {
                rippleTexture->applyLowResolution(false);
                rippleTexture->setMipmapFilter(GL_LINEAR);
                if (uploadsPossible())
                    rippleTexture->contextUpload(true);
            }
        } else if (key == "Simple") {
            // A simple water answers no to the waterReflects query that installWaterPasses sets
            // up.
            simple = 1;
        }
    }
}

bool loadWaterShaders();

// Surfaces that still exist keep their parsed settings, but they draw nothing until
// loadWaterShaders has made the programs again.
void clearWaterCache() {
    settingsTexts.clear();
    splashSound = Ref<SoundEffect>();
    releaseWaterPrograms();
}

// Returned by reference so that loadWaterShaders can put the loaded sound in place.
Ref<SoundEffect>& waterSplashSound() {
    return splashSound;
}

} // namespace zv
