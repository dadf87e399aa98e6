#pragma once
// A hit-scan rifle with a telescopic sight. Aiming fades in two overlay
// layers over the whole view, the scope picture (a colour layer) and the
// lens (a blur layer), with the fourth power of the aim fraction; the model
// in hand hides once the scope covers the screen (alpha 0.9, an aim fraction
// of about 0.974), and while aiming no muzzle flash, tracer or gun smoke is
// drawn (the bullets fly as usual). The layers exist as long as the rifle
// and are hidden whenever it is not aiming. A magazine emptied while aiming
// is not reloaded until the aim ends.
//
// Each scoped rifle names its two pictures once with setScopeTextures; a
// picture that does not load leaves its layer out, and the rifle then aims
// and fires without it (without the scope layer the model always shows).

#include <string>

#include "core/Ref.h"
#include "weapon/RaycastWeapon.h"

namespace zv {

class BlurLayer;
class ColorLayer;

class ScopeWeapon : public RaycastWeapon {
public:
    // The model hides from this scope alpha on.
    static constexpr float modelHiddenAlpha = 0.9f;

    explicit ScopeWeapon(WeaponType type);
    ~ScopeWeapon() override;

    void setScopeTextures(const std::string& scopePath, const std::string& lensPath);

    void aimIn(bool cancelReload) override;
    void aimOut(bool immediately) override;
    void addToVisibleSet(VisibleSet& set) override;
    void addEffects(VisibleSet& set) override;
    void update(float dt, bool visible) override;

    // The model in hand is drawn: no scope layer, or one not yet covering
    // the screen.
    bool showsModel() const;

    Ref<Texture> scopeTexture;
    Ref<Texture> lensTexture;
    Ref<ColorLayer> scopeLayer;
    Ref<BlurLayer> lensLayer;

private:
    void showLayers(bool visible);
};

} // namespace zv
