#pragma once
// Which ground material lies at a point, for the destruction layer's ground
// emitters.
//
// Three grayscale masks ("Road", "Forest" and "Field", in that order) are
// stretched over the level's bounds; a mask's brightness at a point is the
// chance that its material is chosen there, a later mask that passes
// overriding an earlier one. Points outside the square of half side
// "apex.groundEmitterRadius" around the camera, and every point while the
// bounds have no extent (no level when the masks were loaded), get no
// material (666).
//
// Main thread only.

#include <string>

#include "core/Ref.h"
#include "core/Vector.h"
#include "platform/Apex.h"
#include "render/ImageResource.h"

namespace zv {

struct GroundMaterialMask {
    Ref<ImageResource> image;
    std::string name;
};

class ApexGroundMaterialSet : public NxMaterialLookupCallback {
public:
    ApexGroundMaterialSet();
    void lookupMaterials(std::uint32_t count, NxMaterialLookupRequest* requests) override;
    ~ApexGroundMaterialSet() override;

    // Loads mask 0-2 from the image file, or clears it for an empty name;
    // false when the file is not a one-component image (an image with more
    // components is still kept and sampled through its first).
    bool loadMask(int index, const std::string& name);
    const GroundMaterialMask& getMask(int index) const { return masks[index]; }

    GroundMaterialMask masks[3];
    Vector4 boundsMin;
    Vector4 boundsMax;
};

// "apex.groundEmitterRadius".
extern float apexGroundEmitterRadius;

} // namespace zv
