// ".pfx" files, cloning and the effect cache.

#include <map>
#include <sstream>
#include <utility>

#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/PSystemPool.h"
#include "world/ApexImpacts.h"

namespace zv {

namespace {

// Each copy is a whole particle system made when the file is read; a file
// asking for more would only exhaust memory.
constexpr std::uint32_t mostCopies = 256;

std::map<std::string, Ref<PEffect>>& effectCache() {
    static std::map<std::string, Ref<PEffect>> cache;
    return cache;
}

// A float by stream extraction after blanks and comments. A failed read
// leaves the stream failed, which ends the file, and the value as it was
// (extraction alone would write 0 into it).
bool readNumber(std::istream& in, float& value) {
    float read = 0.0f;
    if (!(skipWhitespaceAndComments(in) >> read))
        return false;
    value = read;
    return true;
}

template <class T> void swapArrays(Array<T>& a, Array<T>& b) {
    std::swap(a.data, b.data);
    std::swap(a.capacity, b.capacity);
    std::swap(a.count, b.count);
}

} // namespace

bool PEffect::parseKey(const std::string& key, std::istream& in, const std::string& name, bool caching) {
    if (key == "System") {
        std::string file;
        readToken(in, file);
        PEffectEntry entry;
        entry.pool = Ref<PSystemPool>(new PSystemPool);
        entry.pool->setSystem(PSystem::load(file, caching));
        entry.systemName = file;
        entries.append(entry);
        return true;
    }
    if (key == "CullFactor") {
        readNumber(in, CullFactor);
        return true;
    }
    if (entries.count == 0) {
        warningLog.write("PEffect: syntax error in expression \"", key, "\" (System token must come first), in ", name,
                         "\n");
        return true;
    }
    PEffectEntry& entry = entries[entries.count - 1];
    if (key == "Offset") {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (readNumber(in, x) && readNumber(in, y) && readNumber(in, z)) {
            entry.Offset = Vector4(x, y, z, 1.0f);
            entry.hasOffset = true;
        }
    } else if (key == "Chance") {
        readNumber(in, entry.Chance);
    } else if (key == "CacheSize") {
        // A minus sign is refused rather than wrapped round into billions
        // of copies.
        std::uint32_t n = 0;
        if (readUnsigned(in, n)) {
            if (n > mostCopies) {
                warningLog.write("PEffect: CacheSize ", n, " in ", name, " is more than ", mostCopies, "; ",
                                 mostCopies, " kept\n");
                n = mostCopies;
            }
            entry.pool->grow(n);
        }
    } else if (key == "ApexSystem") {
        std::string impact;
        readToken(in, impact);
        entry.apexImpact = getApexImpactIndex(impact);
    } else if (key == "WithApex" || key == "WithHighApex" || key == "WithMediumApex" || key == "WithoutApex") {
        std::int32_t value = 0;
        readInt(in, value);
        const bool on = value != 0;
        if (key == "WithApex") {
            entry.withHighApex = on;
            entry.withMediumApex = on;
        } else if (key == "WithHighApex") {
            entry.withHighApex = on;
        } else if (key == "WithMediumApex") {
            entry.withMediumApex = on;
        } else {
            entry.withoutApex = on;
        }
    } else {
        return false;
    }
    return true;
}

void PEffect::parseText(const std::string& text, const std::string& name, bool caching) {
    std::istringstream in(text.substr(0, text.find('\0')));
    std::string token;
    for (;;) {
        token.clear();
        if (!readToken(in, token) || token.empty())
            break;
        if (!parseKey(token, in, name, caching))
            warningLog.write("PEffect: unknown expression \"", token, "\" in ", name, "\n");
    }
}

bool PEffect::parse(const std::string& name, bool caching) {
    loadLog.write("PEffect: loading effect file \"", name, "\"...\n");
    // The same rule as for particle systems: effect names never reach
    // beyond the game's folder.
    FileReadStream file(isInsideGameRoot(name) ? name : std::string());
    if (!file.isOpen()) {
        errorLog.write("PEffect: failed to open effect file \"", name, "\"\n");
        return false;
    }
    std::string text;
    readStringInto(file, text);
    file.close();
    parseText(text, name, caching);
    return true;
}

Ref<PEffect> PEffect::clone() const {
    Ref<PEffect> copy(new PEffect);
    copy->entries.reserve(entries.count);
    for (const PEffectEntry& entry : entries) {
        PEffectEntry mine = entry;
        if (entry.pool.isValid())
            mine.pool = entry.pool->clone();
        copy->entries.append(mine);
    }
    copy->CullFactor = CullFactor;
    return copy;
}

Ref<PEffect> PEffect::get(const std::string& name, bool caching) {
    if (caching) {
        auto found = effectCache().find(name);
        if (found != effectCache().end())
            return found->second->clone();
    }
    Ref<PEffect> effect(new PEffect);
    if (!effect->parse(name, caching))
        return {};
    if (caching)
        effectCache()[name] = effect;
    return effect;
}

void PEffect::reloadAll() {
    for (auto& [name, cached] : effectCache()) {
        Ref<PEffect> fresh = get(name, false);
        if (!fresh.isValid()) {
            errorLog.write("EffectDebug failed to reload effect '", name, "' from disk!\n", "\n");
            continue;
        }
        // Every holder of the cached handle (the cache and the first caller)
        // sees the new effect at once; the old one goes with `fresh`, its
        // running copies ended. Clones made earlier keep the old data.
        PEffect& old = *cached;
        swapArrays(old.entries, fresh->entries);
        swapArrays(old.instances, fresh->instances);
        std::swap(old.CullFactor, fresh->CullFactor);
        for (Ref<PEffectInstance>& instance : fresh->instances)
            instance.deleteObject();
    }
}

void PEffect::clearCache() {
    effectCache().clear();
}

std::size_t PEffect::cacheSize() {
    return effectCache().size();
}

} // namespace zv
