// The environment switches and the direct-light partner of environment
// models.

#include "render/IlluminationEnvironment.h"

#include "core/Random.h"
#include "core/Vector.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"

namespace zv {

bool EnvironmentIlluminationModel::pickVariation(float colour[4]) {
    if (!hasSaturationVariation)
        return false;
    const Vector4 high(saturationVariation[0], saturationVariation[1], saturationVariation[2], 0.0f);
    const Vector4 low(-high.x, -high.y, -high.z, 0.0f);
    const Vector4 v = Random::pointInBox(low, high);
    colour[0] = 1.0f + v.x;
    colour[1] = 1.0f + v.y;
    colour[2] = 1.0f + v.z;
    colour[3] = 1.0f;
    return true;
}

bool EnvironmentIlluminationModel::parseKey(const std::string& key, std::istream& in) {
    if (DirectIlluminationModel::parseKey(key, in))
        return true;
    if (key == "UseRadiosity") {
        useRadiosity = true;
        return true;
    }
    if (key == "ClampDiffuse") {
        clampDiffuse = true;
        return true;
    }
    if (key == "SaturationVariation") {
        readFloat3(in, saturationVariation);
        const float* v = saturationVariation;
        hasSaturationVariation = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 0.0f;
        return true;
    }
    return false;
}

bool EnvironmentIlluminationModel::writeKeys(std::ostream& out) const {
    DirectIlluminationModel::writeKeys(out);
    if (clampDiffuse)
        out << "\tClampDiffuse\n";
    if (useRadiosity)
        out << "\tUseRadiosity\n";
    return true;
}

void EnvironmentIlluminationModel::bindIrradianceMap(bool shadowed) {
    Ref<Texture> map = getIrradianceMap(shadowed);
    if (map.isValid())
        map->bind();
}

DirectIlluminationModel* PhongEnvironmentIlluminationModel::createDirectModel(bool buildProgram) const {
    if (blend != 0)
        return nullptr;
    auto* direct = new PhongIlluminationModel;
    direct->owner = owner;
    direct->diffuseMap = diffuseMap;
    direct->normalMap = normalMap;
    direct->detailNormalMap = detailNormalMap;
    direct->specularMap = specularMap;
    direct->directionMap = directionMap;
    direct->ambientMap = ambientMap;
    direct->specularExponent = specularExponent;
    for (int i = 0; i < 3; ++i) {
        direct->specularColor[i] = specularColor[i];
        direct->translucentColor[i] = translucentColor[i];
    }
    direct->specularIntensity = specularIntensity;
    direct->useSpecular = useSpecular;
    direct->useParallax = useParallax;
    direct->parallaxScale = parallaxScale;
    direct->alphaReference = alphaReference;
    direct->translucent = translucent;
    direct->translucency = translucency;
    direct->fresnel = fresnel;
    if (buildProgram)
        direct->buildProgram();
    return direct;
}

} // namespace zv
