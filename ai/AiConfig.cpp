/*
 * Turns profile text into AiConfig records and back. Opening a profile goes through a cache, whose
 * loader reads the file, handles its includes and hands the text to the parser. One table of key
 * names and fields serves both parser and writer, so a number key added there is read and written
 * alike. The writer puts out only what differs from a reference profile, which keeps files built
 * on an include short.
 */
#include "ai/AiConfig.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "render/ResourceManager.h"

namespace zv {

namespace {

// Ties a key's text to a member pointer, so config.*key.field reaches the same field in whichever
// profile is at hand.
struct NumberKey {
    const char* key;
    float AiConfig::*field;
};

// The number keys in the record's order; the flag stands between
// AttackSecondaryOdds and GrenadeMaxDistance.
constexpr NumberKey numberKeys[] = {
    {"VisionDistance", &AiConfig::VisionDistance},
    {"VisionNearDistance", &AiConfig::VisionNearDistance},
    {"VisionFOV", &AiConfig::VisionFOV},
    {"FriendRadius", &AiConfig::FriendRadius},
    {"AttackMemoryTime", &AiConfig::AttackMemoryTime},
    {"AttackDistance", &AiConfig::AttackDistance},
    {"AttackAimTimeMin", &AiConfig::AttackAimTimeMin},
    {"AttackAimTimeMax", &AiConfig::AttackAimTimeMax},
    {"AttackDuckOdds", &AiConfig::AttackDuckOdds},
    {"AttackProneOdds", &AiConfig::AttackProneOdds},
    {"AttackSecondaryRange", &AiConfig::AttackSecondaryRange},
    {"AttackSecondaryOdds", &AiConfig::AttackSecondaryOdds},
    {"GrenadeMaxDistance", &AiConfig::GrenadeMaxDistance},
    {"GrenadeMinDistance", &AiConfig::GrenadeMinDistance},
    {"GrenadeBufferDistance", &AiConfig::GrenadeBufferDistance},
    {"GrenadeChance", &AiConfig::GrenadeChance},
    {"MeleeDistance", &AiConfig::MeleeDistance},
    {"MeleeChargeDistance", &AiConfig::MeleeChargeDistance},
    {"MoveTurnSpeed", &AiConfig::MoveTurnSpeed},
    {"MoveWaitTime", &AiConfig::MoveWaitTime},
    {"MoveGrenadeFleeChance", &AiConfig::MoveGrenadeFleeChance},
    {"CoverMaxDistance", &AiConfig::CoverMaxDistance},
    {"CoverMinBuffer", &AiConfig::CoverMinBuffer},
    {"Racism", &AiConfig::Racism},
};

// Built on first use, so no other static object can reach it before it exists.
ResourceManager<AiConfig>& profileCache() {
    static ResourceManager<AiConfig> cache;
    return cache;
}

// The profile of a file that opens; null for one that does not.
Ref<AiConfig> loadProfile(const std::string& name) {
    FileReadStream file(name);
    if (!file.isOpen())
        return {};
    std::string text;
    readStringInto(file, text);
    // Has to run before the parse: parseAiConfig has no case for "#include" and would log it as an
    // unknown token.
    IncludePreprocessor(text, "#include", aiConfigIncludeDepth);
    file.close();
    Ref<AiConfig> profile(new AiConfig);
    std::istringstream in(text);
    parseAiConfig(in, *profile);
    return profile;
}

// The shortest decimal text that reads back as the same float.
std::string floatText(float value) {
    // Six digits suffice for 0.1, which prints as "0.1"; a third needs eight, "0.33333334". Nine
    // are enough for any finite float, so the loop's last try always succeeds for those.
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

} // namespace

// Fields the text does not name keep what the caller put in config, and a repeated key overrides
// the earlier one. This is how lines after an include change its values.
void parseAiConfig(std::istream& in, AiConfig& config) {
    for (;;) {
        std::string token;
        if (!readToken(in, token) || token.empty())
            return;
        if (token == "AiTypeName") {
            std::string type;
            if (!readToken(in, type))
                return;
            config.AiTypeName = type;
            continue;
        }
        // A bare flag with no value after it: its presence sets the field, and no text clears it
        // again.
        if (token == "AttackOnlyWhenProvoked") {
            config.AttackOnlyWhenProvoked = true;
            continue;
        }
        bool known = false;
        for (const NumberKey& key : numberKeys) {
            if (token != key.key)
                continue;
            known = true;
            // A value that does not parse leaves the stream failed: the
            // field keeps its value and the parse ends here.
            if (!readFloat(in, config.*key.field))
                return;
            break;
        }
        // Only the key itself is skipped, so its value is taken as the next key and logged too:
        // "Foo 3" gives two messages.
        if (!known)
            errorLog.write("AiConfig: unkown token: ", token, "\n");
    }
}

// The result is never null. A file that cannot be opened is logged and yields a new default
// profile on each call, not shared with other callers.
Ref<AiConfig> openAiConfigFile(const std::string& name, bool useCache) {
    Ref<AiConfig> profile = profileCache().get(name, useCache, loadProfile);
    if (profile.isValid())
        return profile;
    errorLog.write("Cannot open file ", name, "!\n");
    return Ref<AiConfig>(new AiConfig);
}

void clearAiConfigCache() {
    profileCache().clear();
}

// base has to be the profile that includeName loads, or null when there is no include: values
// equal to it are left out and must come from that file on reading. With 50 in base and 60 in
// config, the line carries 60.
std::string writeAiConfigText(const AiConfig& config, const std::string& includeName, const AiConfig* base) {
    const AiConfig defaults;
    const AiConfig& reference = base ? *base : defaults;
    std::string text;
    if (!includeName.empty())
        text += "#include " + includeName + "\n";
    // A type name is one word; a name with blanks could not be read back.
    if (config.AiTypeName != reference.AiTypeName && !config.AiTypeName.empty() &&
        config.AiTypeName.find_first_of(" \t\r\n") == std::string::npos)
        text += "AiTypeName " + config.AiTypeName + "\n";
    for (const NumberKey& key : numberKeys) {
        const float value = config.*key.field;
        // Infinity and NaN are not written, so on reading such a field takes the reference's
        // value.
        if (std::isfinite(value) && value != reference.*key.field)
            text += std::string(key.key) + " " + floatText(value) + "\n";
        // Stands outside the number's own test, so the flag keeps its place in the order even when
        // AttackSecondaryOdds itself is not written.
        if (key.field == &AiConfig::AttackSecondaryOdds && config.AttackOnlyWhenProvoked &&
            !reference.AttackOnlyWhenProvoked)
            text += "AttackOnlyWhenProvoked\n";
    }
    return text;
}

} // namespace zv
