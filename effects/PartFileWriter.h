#pragma once
// Writes the text of a ".part" file (effects/PSystem.h), key by key, in the
// form PSystem::parse reads. The content builder writes the demo systems
// with it, and the fuzz corpus starts from its output:
//
//     zv::PartFileWriter part;
//     part.key("Count", 40u).key("GenerationRate", 10.0f).key("BlendAlpha");
//     part.key("Texture", "base/particle/demo/smoke.tga");
//     zv::PHabitAlphaFade fade;
//     fade.LifeTime = 4.0f;
//     part.habit(fade);
//     ... part.text() ...

#include <cstdint>
#include <sstream>
#include <string>

namespace zv {

class PHabit;

class PartFileWriter {
public:
    // A key without a value (OneShot, BlendAdd, CrossSprite ...).
    PartFileWriter& key(const char* name);
    PartFileWriter& key(const char* name, float value);
    PartFileWriter& key(const char* name, std::uint32_t value);
    // A key whose value is one word (a path).
    PartFileWriter& key(const char* name, const std::string& word);
    PartFileWriter& animatedTexture(const std::string& baseName, std::uint32_t frames, float seconds);
    // The habit's block with its keys.
    PartFileWriter& habit(const PHabit& habit);
    std::string text() const { return mText.str(); }

private:
    std::ostringstream mText;
};

} // namespace zv
