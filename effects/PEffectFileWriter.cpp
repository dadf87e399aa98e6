#include "effects/PEffectFileWriter.h"

#include "core/TextTokens.h"

namespace zv {

PEffectFileWriter& PEffectFileWriter::cullFactor(float factor) {
    mText << "CullFactor " << exactText(factor) << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::system(const std::string& partFile) {
    mText << "System " << partFile << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::offset(float x, float y, float z) {
    mText << "\tOffset " << exactText(x) << ' ' << exactText(y) << ' ' << exactText(z) << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::chance(float chance) {
    mText << "\tChance " << exactText(chance) << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::cacheSize(std::uint32_t copies) {
    mText << "\tCacheSize " << copies << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::apexSystem(const std::string& impactName) {
    mText << "\tApexSystem " << impactName << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::variant(const char* key, bool on) {
    mText << '\t' << key << ' ' << (on ? 1 : 0) << '\n';
    return *this;
}

PEffectFileWriter& PEffectFileWriter::comment(const std::string& text) {
    mText << "// " << text << '\n';
    return *this;
}

} // namespace zv
