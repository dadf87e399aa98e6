/*
 * Swings a mounted gun's barrel after the view and shows where it aims. Each turn is added,
 * negated, to a pitch and a yaw lag; an active update winds the lag down and derives from it the
 * lag matrix, the traverse sounds' volume and the aim marker. Mesh placement then reads the lag
 * matrix, each shot stores a copy of the aim marker, and the HUD draws the current and stored
 * markers on two rulers. The yaw is measured against the mount's matrix, so that has to be set
 * before the first active update.
 */
#include "weapon/MountedArtillery.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "anim/MeshInstance.h"
#include "anim/SkinnedModel.h"
#include "core/ConsoleVariable.h"
#include "gui/Draw2D.h"
#include "gui/HudSettings.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/WeaponDatum.h"
#include "weapon/WeaponDesc.h"

namespace zv {

namespace {

constexpr float degreesPerRadian = 180.0f / 3.1415927f;

struct ArtilleryVariables {
    float snap = 0.01f;   // "art.snap"
    float edge = 0.05f;   // "art.hud.edge"
    float width = 0.015f; // "art.hud.width"
    float length = 1.1f;  // "art.hud.length"
    float tick = 0.02f;   // "art.hud.tick"
};

// Built on first use and alive until the program ends, so the addresses given to the console
// variables stay valid.
ArtilleryVariables& artilleryVariables() {
    static ArtilleryVariables vars;
    return vars;
}

// The binding runs once, on the first call; later calls only read the current value.
float snapVariable() {
    static const auto bound = bindConsoleVariable("art.snap", &artilleryVariables().snap);
    (void)bound;
    return artilleryVariables().snap;
}

const ArtilleryVariables& hudVariables() {
    // The lambda's result initialises a static, so the four variables are bound once, when the HUD
    // numbers are first asked for.
    static const bool bound = [] {
        ArtilleryVariables& vars = artilleryVariables();
        bindConsoleVariable("art.hud.edge", &vars.edge);
        bindConsoleVariable("art.hud.width", &vars.width);
        bindConsoleVariable("art.hud.length", &vars.length);
        bindConsoleVariable("art.hud.tick", &vars.tick);
        return true;
    }();
    (void)bound;
    return artilleryVariables();
}

// A square of half-size k centred at (x, y) carrying the whole texture: on
// the bottom ruler s runs left to right and t top to bottom, on the left
// ruler s bottom to top and t right to left.
void marker(float x, float y, float k, bool left) {
    glBegin(GL_QUADS);
    if (!left) {
        glTexCoord2f(0.0f, 0.0f), glVertex2f(x - k, y - k);
        glTexCoord2f(1.0f, 0.0f), glVertex2f(x + k, y - k);
        glTexCoord2f(1.0f, 1.0f), glVertex2f(x + k, y + k);
        glTexCoord2f(0.0f, 1.0f), glVertex2f(x - k, y + k);
    } else {
        glTexCoord2f(1.0f, 1.0f), glVertex2f(x - k, y - k);
        glTexCoord2f(1.0f, 0.0f), glVertex2f(x + k, y - k);
        glTexCoord2f(0.0f, 0.0f), glVertex2f(x + k, y + k);
        glTexCoord2f(0.0f, 1.0f), glVertex2f(x - k, y + k);
    }
    glEnd();
}

} // namespace

MountedArtillery::MountedArtillery(const std::string& path) : GrenadeWeapon(path) {
    quickReloadEnabled = false;
    meleeEnabled = false;
    meleeViewMotion = false;
    reloadViewMotion = false;
    mounted = true;
    if (rulerTexture.isNull()) {
        rulerTexture = getTexture("base/weapon/shared/ruler.tga", true);
        if (rulerTexture.isValid()) {
            // The rulers are drawn with s running past 1, one unit per pattern, so s has to
            // repeat; t spans the texture just once and is clamped.
            rulerTexture->setWrap(GL_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT);
            rulerTexture->contextUpload(true);
        }
        tickTexture = getTexture("base/weapon/shared/tick.tga", true);
        if (tickTexture.isValid())
            tickTexture->contextUpload(true);
    }
}

MountedArtillery::~MountedArtillery() {
    shotMarkers.clear();
    yawSound.release();
    pitchSound.release();
    tickTexture.release();
    rulerTexture.release();
}

bool MountedArtillery::approachZero(float& value, float step) {
    if (std::fabs(value) <= step) {
        value = 0.0f;
        return false;
    }
    value += value > 0.0f ? -step : step;
    return true;
}

void MountedArtillery::readParameters(const Ref<WeaponDesc>& desc) {
    GrenadeWeapon::readParameters(desc);
    if (desc.isNull())
        return;
    const WeaponDatumSet& set = desc->merged;
    set.readFloat("mountedBarrelAngle", barrelAngle);
    // The first number is the pitch's rate, the second the yaw's, the order in which update uses
    // them.
    set.readFloatPair("mountedLookLagDecay", lookLagDecay[0], lookLagDecay[1]);
}

// The base takes the whole turn at once while the lag takes its opposite: a dx of 3 moves a yaw
// lag of 0 to -3, which update then works off.
void MountedArtillery::look(float dx, float dy) {
    GrenadeWeapon::look(dx, dy);
    yawLag -= dx;
    pitchLag -= dy;
}

void MountedArtillery::addToVisibleSet(VisibleSet& set) {
    if (viewModel.isValid() && viewModel->instance.isValid())
        set.foregroundMeshes.append(viewModel->instance.get());
}

void MountedArtillery::update(float dt, bool active) {
    if (active) {
        const float snap = snapVariable();
        // Both lags wind down as long as either reaches the snap value. At a decay of 20 and a dt
        // of 0.05 each update takes off one degree.
        if (std::fabs(pitchLag) >= snap || std::fabs(yawLag) >= snap) {
            approachZero(pitchLag, lookLagDecay[0] * dt);
            approachZero(yawLag, lookLagDecay[1] * dt);
            lagMatrix.setIdentity();
            // Tested again after the step: once both lags are below the snap value they are zeroed
            // and the matrix stays at identity, so the barrel comes to rest exactly in line
            // instead of a fraction off.
            if (std::fabs(pitchLag) >= snap || std::fabs(yawLag) >= snap) {
                lagMatrix.rotateAboutAxis(yawLag, 1);
                lagMatrix.rotateAboutAxis(-pitchLag, 0);
            } else {
                pitchLag = yawLag = 0.0f;
            }
        }
        const std::pair<Ref<SoundEffect>*, float> traverse[2] = {{&pitchSound, pitchLag},
                                                                 {&yawSound, yawLag}};
        // A lag of 2.5 degrees plays at half volume, 5 or more at full. The sound is restarted
        // only when it is not playing, otherwise it would begin anew on each update.
        for (const auto& [sound, lag] : traverse) {
            if (sound->isNull())
                continue;
            if (std::fabs(lag) >= snap) {
                (*sound)->setVolume(std::min(std::fabs(lag) / 5.0f, 1.0f));
                if (!(*sound)->isPlaying())
                    (*sound)->restart();
            } else {
                (*sound)->pause();
            }
        }
        // For a pure rotation the transpose is the inverse. The translation is cleared first, as
        // transposing would move it into the bottom row. The product is the gun's orientation
        // relative to its mount.
        Matrix4 r = mountMatrix;
        r.M[12] = r.M[13] = r.M[14] = 0.0f;
        r.transpose();
        Matrix4 m;
        Matrix4::multiply(m, r, transform);
        const float zx = transform.M[8], zy = transform.M[9], zz = transform.M[10];
        // Pitch is the elevation of the negated third axis in the world, while yaw is taken
        // relative to the mount. A relative third axis of (0, 0, -1) gives a yaw of 0.
        const float pitch = std::atan2(-zy, std::sqrt(zx * zx + zz * zz)) * degreesPerRadian;
        const float yaw = std::atan2(-m.M[8], -m.M[10]) * degreesPerRadian;
        // Maps -limit to limit onto 0 to 1: with a limit of 30, a pitch plus lag of 15 gives 0.75.
        // A limit of 0 would divide by zero, so the marker then keeps its value. Because the lag
        // is added, the marker goes on moving while the lag winds down, even if the view is still.
        if (aimLimit[0] != 0.0f)
            aimMarker.y = (pitch + pitchLag) / aimLimit[0] * 0.5f + 0.5f;
        // Mirrored: a yaw at +limit gives 0, the ruler's left end, and one at -limit gives 1.
        if (aimLimit[1] != 0.0f)
            aimMarker.x = 1.0f - ((yaw + yawLag) / aimLimit[1] * 0.5f + 0.5f);
    }
    GrenadeWeapon::update(dt, active);
}

void MountedArtillery::placeMesh() {
    if (viewModel.isNull() || viewModel->instance.isNull())
        return;
    // Works on a copy, so the pivot is not subtracted again from the stored offset on the next
    // call. The bottom row is forced to 0, 0, 0, 1 to keep the product affine.
    Matrix4 t = meshOffsetMatrix;
    t.M[12] -= pivot.x;
    t.M[13] -= pivot.y;
    t.M[14] -= pivot.z;
    t.M[3] = t.M[7] = t.M[11] = 0.0f;
    t.M[15] = 1.0f;
    Matrix4 p;
    Matrix4::multiply(p, t, lagMatrix);
    Matrix4::multiply(p, p, viewOffset);
    // Placed through the inverse view as every view model is (the weapon's
    // own placement is applied where the model is used).
    Matrix4 q = viewMatrix;
    q.invertAffine();
    Matrix4::multiply(q, q, p);
    viewModel->instance->moveTo(q);
}

// Negating two axes is a half turn about the second one, so the matrix stays a rotation and is not
// mirrored; the translation in elements 12 to 14 is untouched.
Matrix4 MountedArtillery::getFireTransform() const {
    Matrix4 f = getViewModelTransform();
    f.translate(flareOffset);
    // The model faces the view turned half about (its mesh offset): its
    // first and third axes are turned back. A gun without a model fires
    // along the view itself.
    if (viewModel.isValid() && viewModel->instance.isValid())
        for (int i : {0, 1, 2, 8, 9, 10})
            f.M[i] = -f.M[i];
    // Only a positive angle, in degrees, tilts the shot; the mesh itself is not tilted here.
    if (barrelAngle > 0.0f)
        f.rotateAboutAxis(barrelAngle, 0);
    return f;
}

// The oldest marker goes before the new one is added, which keeps at most two. The aim is stored
// before the base makes the shell, so a marker is left even if the base returns null.
Ref<ExplosiveObject> MountedArtillery::spawnExplosive(const Ref<GrenadeDesc>& desc) {
    if (shotMarkers.size() >= 2)
        shotMarkers.pop_back();
    shotMarkers.push_front(aimMarker);
    return GrenadeWeapon::spawnExplosive(desc);
}

MountedArtillery::RulerLayout MountedArtillery::rulerLayout(float aspect) const {
    const ArtilleryVariables& vars = hudVariables();
    RulerLayout l{};
    // One repeat covers ten degrees, and 18 repeats are as long as "art.hud.length". A yaw limit
    // of 90 gives 18 repeats and a length of 1.1; on a screen of aspect 1.8 the ruler starts at
    // 0.35.
    l.bottomRepeats = aimLimit[1] * 2.0f / 10.0f;
    l.bottomLength = l.bottomRepeats / (18.0f / vars.length);
    l.bottomLeft = (aspect - l.bottomLength) * 0.5f;
    l.leftRepeats = aimLimit[0] * 2.0f / 10.0f;
    l.leftLength = l.leftRepeats / (18.0f / vars.length);
    l.leftTop = (1.0f - l.leftLength) * 0.5f;
    return l;
}

Vector4 MountedArtillery::markerCentres(const RulerLayout& l, float aspect, const Vector4& m) const {
    const ArtilleryVariables& vars = hudVariables();
    const float h = vars.width * 0.5f;
    // An x of 0.5 lands on the middle of the screen whatever the ruler's length. The vertical
    // position is flipped because 0 is the top: with a left ruler 0.55 long, a y of 0.75 lands at
    // 0.3625.
    return Vector4(l.bottomLength * m.x + (aspect - l.bottomLength) * 0.5f, 1.0f - (vars.edge + h),
                   vars.edge + h, 1.0f - (l.leftLength * m.y + (1.0f - l.leftLength) * 0.5f));
}

void MountedArtillery::drawHud() {
    // What follows is drawn with the fixed pipeline, so a shader still bound would override the
    // texture and colour set here.
    Material::unbindAll();
    ShaderProgram::unbind();
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const float aspect = begin2D();
    glEnable(GL_TEXTURE_2D);
    if (rulerTexture.isValid())
        rulerTexture->bind();
    const Vector4& hud = getHudColor();
    glColor4f(hud.x, hud.y, hud.z, hud.w);
    const ArtilleryVariables& vars = hudVariables();
    const RulerLayout l = rulerLayout(aspect);

    // The strip reaches one width to either side of the edge distance: with the defaults it runs
    // from 0.935 to 0.965.
    const float top = 1.0f - (vars.width + vars.edge), bottom = 1.0f - (vars.edge - vars.width);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f), glVertex2f(l.bottomLeft, top);
    glTexCoord2f(l.bottomRepeats, 0.0f), glVertex2f(l.bottomLeft + l.bottomLength, top);
    glTexCoord2f(l.bottomRepeats, 1.0f), glVertex2f(l.bottomLeft + l.bottomLength, bottom);
    glTexCoord2f(0.0f, 1.0f), glVertex2f(l.bottomLeft, bottom);
    glEnd();

    const float x0 = vars.edge - vars.width, x1 = vars.edge + vars.width;
    // The pattern starts at the lower end and runs up, matching markers that rise with the pitch.
    const float lower = 1.0f - l.leftTop, upper = 1.0f - (l.leftLength + l.leftTop);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f), glVertex2f(x0, lower);
    glTexCoord2f(0.0f, 0.0f), glVertex2f(x1, lower);
    glTexCoord2f(l.leftRepeats, 0.0f), glVertex2f(x1, upper);
    glTexCoord2f(l.leftRepeats, 1.0f), glVertex2f(x0, upper);
    glEnd();

    if (tickTexture.isValid())
        tickTexture->bind();
    const auto markers = [&](const Vector4& aim) {
        const Vector4 c = markerCentres(l, aspect, aim);
        marker(c.x, c.y, vars.tick, false);
        marker(c.z, c.w, vars.tick, true);
    };
    for (std::size_t i = 0; i < shotMarkers.size(); ++i) {
        // The newest shot gets alpha 0.8 and the one before 0.4; a third would already be at 0.
        glColor4f(0.7f, 0.2f, 0.2f, shotMarkerAlpha(i));
        markers(shotMarkers[i]);
    }
    glColor4f(hud.x, hud.y, hud.z, hud.w);
    markers(aimMarker);
    end2D();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

} // namespace zv
