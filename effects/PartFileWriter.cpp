/*
 * Every call appends to one text buffer and returns the writer, so calls chain and the text keeps
 * their order. Names and words go in unchanged.
 */
#include "effects/PartFileWriter.h"

#include "core/TextTokens.h"
#include "effects/PHabit.h"

namespace zv {

PartFileWriter& PartFileWriter::key(const char* name) {
    mText << name << '\n';
    return *this;
}

PartFileWriter& PartFileWriter::key(const char* name, float value) {
    mText << name << ' ' << exactText(value) << '\n';
    return *this;
}

// A plain int converts equally well to float and to this type, so key("Count", 40) does not
// compile and callers write 40u.
PartFileWriter& PartFileWriter::key(const char* name, std::uint32_t value) {
    mText << name << ' ' << value << '\n';
    return *this;
}

PartFileWriter& PartFileWriter::key(const char* name, const std::string& word) {
    mText << name << ' ' << word << '\n';
    return *this;
}

PartFileWriter& PartFileWriter::animatedTexture(const std::string& baseName, std::uint32_t frames, float seconds) {
    mText << "AnimatedTexture " << baseName << ' ' << frames << ' ' << exactText(seconds) << '\n';
    return *this;
}

PartFileWriter& PartFileWriter::habit(const PHabit& habit) {
    mText << habit.getTypeName() << "\n{\n";
    habit.writeKeys(mText);
    mText << "}\n";
    return *this;
}

} // namespace zv
