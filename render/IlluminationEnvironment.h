#pragma once
// Environment-lit surfaces (channel 2): the environment switches shared by
// every environment model and the matching direct-light model each one can
// make, so that a material naming only an environment model is lit by
// dynamic lights as well.
//
// PhongEnvironmentIlluminationModel ("PhongEnvironment") reads and writes its
// keys and makes its PhongLight partner here; its program and binding (the
// irradiance maps, the sun's shadow map, the falling-ash overlay) are not
// drawn yet. Main thread only.

#include <istream>
#include <ostream>
#include <string>

#include "render/Illumination.h"

namespace zv {

class EnvironmentIlluminationModel : public DirectIlluminationModel {
public:
    int getChannelIndex() const override { return 2; }
    const char* getName() const override { return "Generic"; }
    int getTypeID() const override { return 32; }
    // With a saturation variation: (1 + x, 1 + y, 1 + z, 1), each drawn
    // between -variation and +variation.
    bool pickVariation(float colour[4]) override;
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    // Binds the environment's diffuse irradiance map on the active unit.
    virtual void bindIrradianceMap(bool shadowed);
    // A new direct-light model for the material's channel 1, or null; its
    // shader program is built unless buildProgram is false.
    virtual DirectIlluminationModel* createDirectModel(bool buildProgram = true) const {
        (void)buildProgram;
        return nullptr;
    }

    bool clampDiffuse = false;
    bool useRadiosity = false;
    bool hasSaturationVariation = false;
    float saturationVariation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class PhongEnvironmentIlluminationModel : public EnvironmentIlluminationModel {
public:
    const char* getName() const override { return "PhongEnvironment"; }
    int getTypeID() const override { return 33; }
    // A PhongLight model with this surface description (not the second
    // layer or the detail tiling); null for a blended surface, which gets no
    // dynamic light.
    DirectIlluminationModel* createDirectModel(bool buildProgram = true) const override;
};

} // namespace zv
