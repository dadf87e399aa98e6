/*
 * Composes the decals' files as text and writes nothing itself: the decal files name materials by
 * path, the materials name pictures, and both sides build those paths from decalFolder so that
 * they agree.
 */
#include "tools/content/DecalFiles.h"

#include "tools/content/Units.h"

namespace content {

namespace {

// The description becomes a comment line at the top of the material, so it has to stay on one
// line; the texture is a bare file name within decalFolder.
std::string decalMaterial(const std::string& texture, const std::string& about) {
    return "// " + about + "\nMadeOf Silent\nNoShadows\nPhongEnvironment {\n    BlendMode Alpha\n    DiffuseMap " +
           decalFolder + texture + "\n}\n";
}

} // namespace

std::vector<std::pair<std::string, std::string>> decalFileTexts() {
    return {
        {mudDecal, "// Mud on the ground.\nmaterial " + decalFolder + "mud.mat\n" + lengthLine("defscale", {4, 6, 4})},
        {stainDecal, "// Damp running down a wall.\nmaterial " + decalFolder + "stain.mat\n/* a tall box */ " + lengthLine("defscale", {2, 1.5f, 2.5f})},
        {roadDecal, "// A road ribbon: the texture's u runs along the road.\nmaterial " + decalFolder +
                        "road.mat\n" + lengthLine("defscale", {3, 10, 3}) + "texflip\n"},
        {decalFolder + "mud.mat", decalMaterial("mud.tga", "Mud laid over the ground.")},
        {decalFolder + "stain.mat", decalMaterial("stain.tga", "A damp stain on a wall.")},
        {decalFolder + "road.mat", decalMaterial("road.tga", "Stone setts of a road ribbon.")},
    };
}

// The Count here decides how many holes placeBulletHoles lays out.
std::string bulletHoleSetText() {
    return "// Bullet holes laid out on a wall.\nCount 9\nFlatSprite\n" + lengthLine("Size", {0.3f}) + "Texture " + decalFolder +
           "hole.tga\nBlendAlpha\n";
}

} // namespace content
