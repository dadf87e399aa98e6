/*
 * Turns the colour-grade record into text and back, mixes records and keeps loaded ones in a
 * shared cache. One table of keys drives both parse() and toText(), while assign(), reset() and
 * blend() walk the fields through a flat block of pointers, so a new number has to be added in
 * both places. load() finds and reads a file, then hands its text to parse().
 * getPostEffectSettings() puts the cache in front of load(), and loadByName() copies the record it
 * gets, so later changes to the copy leave the cached one alone.
 */
#include "render/PostEffectSettings.h"

#include <array>
#include <locale>
#include <map>
#include <sstream>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"

namespace zv {

namespace {

const char* const postFolder = "base/post/";

// One key of the file: its padded written form, its field and value count.
struct PostKey {
    const char* key;
    const char* padded;
    // Exactly one of the two member pointers is set in each table row; parse() and toText() take a
    // null scalar to mean four values.
    float PostEffectSettings::*scalar;
    float (PostEffectSettings::*vector)[4];
};

using S = PostEffectSettings;
// The row order is the order toText() writes. Keys are compared as whole words, so "sharpness"
// does not catch "sharpnessClamp".
const std::array<PostKey, 9> postKeys = {{
    {"contrast", "contrast   ", nullptr, &S::contrast},
    {"bias", "bias       ", nullptr, &S::bias},
    {"saturation", "saturation ", nullptr, &S::saturation},
    {"brightness", "brightness ", nullptr, &S::brightness},
    {"bloomColor", "bloomColor ", nullptr, &S::bloomColor},
    {"bloomGamma", "bloomGamma ", &S::bloomGamma, nullptr},
    {"sharpness", "sharpness ", &S::sharpness, nullptr},
    {"sharpnessClamp", "sharpnessClamp ", &S::sharpnessClamp, nullptr},
    {"sharpnessKernel", "sharpnessKernel ", &S::sharpnessKernel, nullptr},
}};

// The 24 numbers in their block order.
template <class Record> auto numberBlock(Record& r) {
    using F = std::conditional_t<std::is_const_v<Record>, const float*, float*>;
    // Five groups of four and four single values make the 24. The count must match numberCount: a
    // missing entry would leave a null pointer that assign() and blend() dereference, and an extra
    // one would write past the array.
    std::array<F, PostEffectSettings::numberCount> out{};
    int n = 0;
    for (int i = 0; i < 4; ++i) out[n++] = &r.contrast[i];
    for (int i = 0; i < 4; ++i) out[n++] = &r.bias[i];
    for (int i = 0; i < 4; ++i) out[n++] = &r.saturation[i];
    for (int i = 0; i < 4; ++i) out[n++] = &r.brightness[i];
    out[n++] = &r.sharpness;
    out[n++] = &r.sharpnessClamp;
    out[n++] = &r.sharpnessKernel;
    out[n++] = &r.bloomGamma;
    for (int i = 0; i < 4; ++i) out[n++] = &r.bloomColor[i];
    return out;
}

std::map<std::string, Ref<PostEffectSettings>>& settingsCache() {
    static std::map<std::string, Ref<PostEffectSettings>> cache;
    return cache;
}

} // namespace

void PostEffectSettings::reset() {
    const PostEffectSettings defaults;
    assign(defaults);
}

void PostEffectSettings::assign(const PostEffectSettings& other) {
    auto mine = numberBlock(*this);
    const auto theirs = numberBlock(other);
    for (int i = 0; i < numberCount; ++i)
        *mine[i] = *theirs[i];
}

void PostEffectSettings::blend(const PostEffectSettings& other, float factor) {
    // Written as a negated test so that a NaN factor also becomes 0 and leaves the numbers as they
    // are. Moving 1 toward 2 by 0.25 gives 0.25 * 2 + 0.75 * 1 = 1.25.
    if (!(factor > 0.0f))
        factor = 0.0f;
    else if (factor > 1.0f)
        factor = 1.0f;
    auto mine = numberBlock(*this);
    const auto theirs = numberBlock(other);
    for (int i = 0; i < numberCount; ++i)
        *mine[i] = factor * *theirs[i] + (1.0f - factor) * *mine[i];
}

void PostEffectSettings::parse(const std::string& text) {
    reset();
    std::istringstream in(text);
    // The classic locale keeps the decimal point a dot whatever the program's locale is; toText()
    // does the same, so saved files read back anywhere.
    in.imbue(std::locale::classic());
    std::string word;
    while (in >> word) {
        // A word that matches no key is skipped, and the numbers behind it are then skipped the
        // same way, one word at a time.
        for (const PostKey& key : postKeys) {
            if (word != key.key)
                continue;
            float* target = key.scalar ? &(this->*key.scalar) : (this->*key.vector);
            const int count = key.scalar ? 1 : 4;
            for (int i = 0; i < count; ++i) {
                // A number that does not read ends the text here; what was
                // read before stays.
                float value = 0.0f;
                // With "contrast 3 2 x" the field ends as 3, 2, 1, 1: two values read, two
                // defaults left from reset().
                if (!(in >> value))
                    return;
                target[i] = value;
            }
            break;
        }
        if (in.eof())
            return;
    }
}

std::string PostEffectSettings::toText() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (const PostKey& key : postKeys) {
        out << key.padded;
        if (key.scalar) {
            out << exactText(this->*key.scalar);
        } else {
            const float* values = this->*key.vector;
            out << exactText(values[0]) << '\t' << exactText(values[1]) << '\t' << exactText(values[2])
                << '\t' << exactText(values[3]);
        }
        out << '\n';
    }
    return out.str();
}

bool PostEffectSettings::load(const std::string& fileName) {
    loadLog.write("Loading post effect file \"", fileName, "\" ...\n");
    FileReadStream file;
    std::string opened = fileName;
    if (!file.open(opened)) {
        opened = postFolder + fileName;
        if (!file.open(opened)) {
            // The record keeps what it held: a failed mood change must not
            // blank the picture.
            errorLog.write("Failed to open post effect file \"", fileName, "\"\n");
            loadLog.write("Failed to open post effect file \"", fileName, "\"\n");
            errorLog.write("Also failed to open post effect file \"", postFolder, fileName, "\"\n");
            loadLog.write("Also failed to open post effect file \"", postFolder, fileName, "\"\n");
            return false;
        }
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const int got = file.read(chunk, static_cast<int>(sizeof chunk));
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    file.close();
    // Text after an embedded zero byte is dropped before parsing.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    // Set only once a file has opened, to the path that worked; the cache uses it as its second
    // key.
    name = opened;
    parse(text);
    return true;
}

bool PostEffectSettings::save(const std::string& path) const {
    saveLog.write("Saving post effect file \"", path, "\" ...\n");
    FileWriteStream file;
    if (!file.open(path)) {
        errorLog.write("Failed to save post effect file \"", path, "\"\n");
        return false;
    }
    const std::string text = toText();
    // The count is kept until close() has run, since the test below closes the file first and on
    // both outcomes.
    const int written = file.write(text.data(), static_cast<int>(text.size()));
    // A short write or a failed flush is a file that was not saved.
    if (file.close() != 0 || written != static_cast<int>(text.size())) {
        errorLog.write("Failed to save post effect file \"", path, "\"\n");
        return false;
    }
    return true;
}

Ref<PostEffectSettings> getPostEffectSettings(const std::string& fileName, bool useCache) {
    auto& cache = settingsCache();
    if (useCache) {
        auto found = cache.find(fileName);
        if (found != cache.end() && found->second.isValid())
            return found->second;
    }
    Ref<PostEffectSettings> loaded(new PostEffectSettings);
    if (!loaded->load(fileName))
        return Ref<PostEffectSettings>();
    // Both keys share one record: "sunset" found in the folder is stored as "base/post/sunset" and
    // "sunset". If the name opened directly the two keys are equal. Without useCache this replaces
    // the earlier entries, while handles already given out keep the old record.
    cache[loaded->name] = loaded;
    cache[fileName] = loaded;
    return loaded;
}

bool PostEffectSettings::loadByName(const std::string& fileName) {
    Ref<PostEffectSettings> found = getPostEffectSettings(fileName, true);
    if (found.isNull())
        return false;
    // The record may itself be the cached one, in which case there is nothing to copy.
    if (found.get() != this)
        *this = *found;
    return true;
}

void clearPostEffectSettings() {
    settingsCache().clear();
}

} // namespace zv
