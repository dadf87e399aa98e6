// The glow models' keys.

#include "render/GlowModel.h"

#include "core/TextTokens.h"
#include "render/ChannelModel_local.h"

namespace zv {

// The base class sees the key first, so a key it accepts never reaches the tests below.
bool GlowModel::parseKey(const std::string& key, std::istream& in) {
    if (ChannelModel::parseKey(key, in))
        return true;
    if (key == "GlowMap") {
        glowMap = model_detail::readTexture(in);
        return true;
    }
    if (key == "Color") {
        // Stops once the stream has failed; components not reached keep their earlier values.
        for (int i = 0; i < 4 && in; ++i)
            readFloat(in, color[i]);
        return true;
    }
    return false;
}

} // namespace zv
