#pragma once
// Glow (channel 5): a surface's own light, a glow map tinted by a colour.
//
// The glow models choose no program and bind nothing; the pass that draws
// glowing surfaces reads the map and colour from the model itself.
//
//     Glow { GlowMap base/texturelib/lamp_glow.tga  Color 1 0.8 0.6 1 }
//
// GlowModel ("Glow") asks the mesh for positions and texture coordinates,
// SimpleGlowModel ("SimpleGlow") for positions only. Main thread only.

#include <istream>
#include <ostream>
#include <string>

#include "core/Ref.h"
#include "render/ChannelModel.h"
#include "render/Texture.h"

namespace zv {

class GlowModel : public ChannelModel {
public:
    int getChannelIndex() const override { return 5; }
    const char* getName() const override { return "Glow"; }
    int getTypeID() const override { return 48; }
    bool parseKey(const std::string& key, std::istream& in) override;
    int getVertexFormat() const override { return 0x3; }

    Ref<Texture> glowMap;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class SimpleGlowModel : public GlowModel {
public:
    const char* getName() const override { return "SimpleGlow"; }
    int getTypeID() const override { return 49; }
    int getVertexFormat() const override { return 0x1; }
};

} // namespace zv
