/*
 * Adds a telescopic sight to the traced-bullet gun by steering two overlay layers.
 * setScopeTextures loads the pictures and creates the layers hidden; aimIn and aimOut switch them
 * on and off, and update sets their opacity from the aim fraction. The scope layer's alpha is in
 * turn what showsModel reads to decide whether addToVisibleSet draws the gun. The layer references
 * may be null, so each use checks them first.
 */
#include "weapon/ScopeWeapon.h"

#include "render/OverlayLayer.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "weapon/SmokeNode.h"

namespace zv {

namespace {

constexpr std::uint32_t clampToEdge = 0x812F;
constexpr std::uint32_t repeat = 0x2901;
// Source alpha over one minus source alpha.
constexpr std::uint32_t scopeBlend = 0x03020303;

// A scope picture as the overlay draws it: full size, clamped at its edges.
Ref<Texture> loadScopePicture(const std::string& path) {
    Ref<Texture> texture = getTexture(path, true);
    if (texture.isNull())
        return texture;
    texture->applyLowResolution(false);
    texture->setCompressed(true, false, true);
    texture->setWrap(clampToEdge, clampToEdge, repeat);
    texture->contextUpload(true);
    return texture;
}

// An untimed layer, hidden until the rifle aims.
void settle(BlurLayer* layer) {
    // Null arrives here when a picture did not load and no layer was made.
    if (!layer)
        return;
    layer->setDuration(-1.0f);
    layer->setVisible(false);
}

} // namespace

ScopeWeapon::ScopeWeapon(WeaponType type) : RaycastWeapon(type) {
    noAutoReloadWhileAiming = true;
}

ScopeWeapon::~ScopeWeapon() {
    // Hidden before the references are dropped, because afterwards the rifle has no handle left to
    // hide them with.
    showLayers(false);
    lensLayer = Ref<BlurLayer>();
    scopeLayer = Ref<ColorLayer>();
    lensTexture = Ref<Texture>();
    scopeTexture = Ref<Texture>();
}

void ScopeWeapon::setScopeTextures(const std::string& scopePath, const std::string& lensPath) {
    // The textures are stored before the layers are pushed, since the layers are built from the
    // members.
    Ref<Texture> scope = loadScopePicture(scopePath);
    if (scope.get() != scopeTexture.get())
        scopeTexture = scope;
    Ref<Texture> lens = loadScopePicture(lensPath);
    if (lens.get() != lensTexture.get())
        lensTexture = lens;
    // Without a picture the stack makes no layer.
    scopeLayer = pushColorLayer(scopeTexture, -1.0f, scopeBlend);
    lensLayer = pushBlurLayer(lensTexture, -1.0f);
    settle(scopeLayer.get());
    settle(lensLayer.get());
}

void ScopeWeapon::showLayers(bool visible) {
    if (scopeLayer.isValid())
        scopeLayer->setVisible(visible);
    if (lensLayer.isValid())
        lensLayer->setVisible(visible);
}

void ScopeWeapon::aimIn(bool cancelReload) {
    RaycastWeapon::aimIn(cancelReload);
    // Visible at once, but the opacity follows from update, so the picture still fades in.
    showLayers(true);
}

void ScopeWeapon::aimOut(bool immediately) {
    showLayers(false);
    RaycastWeapon::aimOut(immediately);
}

void ScopeWeapon::update(float dt, bool visible) {
    RaycastWeapon::update(dt, visible);
    const float f = getAimFraction();
    // The fourth power holds the scope back until late in the aim: a fraction of 0.5 gives 0.0625
    // and 0.9 gives about 0.66.
    const float a = f * f * f * f;
    if (scopeLayer.isValid())
        scopeLayer->setAlpha(a);
    if (lensLayer.isValid())
        lensLayer->setAlpha(a);
    // The aim is ending: the scope is gone at once.
    if (aimOutTimer.active)
        showLayers(false);
}

void ScopeWeapon::addToVisibleSet(VisibleSet& set) {
    // The last twentieth of lowering draws neither gun nor smoke: with a duration of 0.4 that is
    // from 0.38 on.
    if (lowerTimer.active && lowerTimer.elapsed >= 0.95f * lowerTimer.duration)
        return;
    // Names Weapon itself, so an override in a class between would not run here; the smoke is
    // added separately below.
    if (showsModel())
        Weapon::addToVisibleSet(set);
    // Smoke goes by the aiming flag, not by the scope's alpha, so it vanishes as soon as aiming
    // starts while the gun stays until the scope covers it.
    if (!aiming && getSmoke().isValid() && getSmokeTime() > 0.0f)
        set.addRenderNode(getSmoke().get());
}

bool ScopeWeapon::showsModel() const {
    // The null test must come first. An alpha of exactly 0.9 already hides the model.
    return scopeLayer.isNull() || scopeLayer->alpha < modelHiddenAlpha;
}

void ScopeWeapon::addEffects(VisibleSet& set) {
    // Only the drawing is skipped: update keeps advancing the tracer particles while aiming.
    if (aiming)
        return;
    RaycastWeapon::addEffects(set);
}

} // namespace zv
