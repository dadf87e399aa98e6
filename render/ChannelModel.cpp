// The channel-model base: the keys every model reads, its key lines, and the
// blend-mode words.

#include "render/ChannelModel.h"

#include "core/TextTokens.h"

namespace zv {

namespace {

struct BlendName {
    const char* name;
    std::uint32_t word;
};

// Searched in both directions, first match wins, so names and words must each stay unique. No
// entry is 0, which leaves 0 free to mean blending off. The bind cache splits a word: 0x3020303
// gives source 0x302 and destination 0x303.
constexpr BlendName blendNames[] = {
    {"Add", blendAdd},     {"Multiply", blendMultiply}, {"MultiplyInv", blendMultiplyInv},
    {"Alpha", blendAlpha}, {"AddAlpha", blendAddAlpha}, {"AlphaPreMult", blendAlphaPreMult},
};

} // namespace

std::uint32_t blendWordFromName(const std::string& word) {
    for (const BlendName& entry : blendNames)
        if (word == entry.name)
            return entry.word;
    return 0;
}

const char* blendNameFromWord(std::uint32_t blend) {
    for (const BlendName& entry : blendNames)
        if (blend == entry.word)
            return entry.name;
    return nullptr;
}

std::istream& readFloat3(std::istream& in, float values[3]) {
    for (int i = 0; i < 3 && in; ++i)
        readFloat(in, values[i]);
    return in;
}

bool ChannelModel::startRebind() {
    if (program.isNull())
        return false;
    // The virtual bind sets everything the model has, so the caller must stop on false rather than
    // send its values a second time.
    if (program->needsBind()) {
        bind();
        return false;
    }
    return true;
}

bool ChannelModel::pickVariation(float[4]) {
    return false;
}

// True means the key was recognised, even if its value could not be read; an unknown blend word
// turns blending off.
bool ChannelModel::parseKey(const std::string& key, std::istream& in) {
    if (key == "BlendMode") {
        std::string word;
        readToken(in, word);
        blend = blendWordFromName(word);
        return true;
    }
    if (key == "AlphaTest") {
        float value = alphaReference;
        if (readFloat(in, value)) {
            // Written as a negation so that NaN also ends as -1, since isOpaque and Material::bind
            // would disagree about a NaN. -0.5 becomes -1 and 1.7 becomes 1.
            if (!(value >= 0.0f))
                value = -1.0f;
            else if (value > 1.0f)
                value = 1.0f;
            alphaReference = value;
        }
        return true;
    }
    return false;
}

void ChannelModel::setAnisotropy(float) {}

bool ChannelModel::writeKeys(std::ostream& out) const {
    if (const char* name = blendNameFromWord(blend))
        out << "\tBlendMode " << name << "\n";
    return true;
}

} // namespace zv
