/*
 * Reads voice files into groups of lines and chooses what a character says next. loadVoiceSet()
 * goes through parse() and parseText() to a VoiceParser, which loads the sounds and fills the
 * set's groups. At play time update() asks the owner for a cue when the chatter timer runs out;
 * speak() finds a cue's group, pickLine() chooses a line and speak() fills in its translated
 * caption. The level must be set with setVoiceLevel() before a set is loaded, because #only
 * sections are decided while parsing and a cached set keeps the result.
 */
#include "sound/Voice.h"

#include "core/Clock.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "core/Translation.h"

#include <sstream>
#include <utility>

namespace zv {

namespace {

std::map<std::string, Ref<VoiceSet>>& voiceCache() {
    static std::map<std::string, Ref<VoiceSet>> cache;
    return cache;
}

std::string currentLevel;
bool chatterSwitch = true;

// The settings a group hands to the Sound blocks that follow them.
struct LineSettings {
    float radius = 100.0f;
    // Not positive means no loudness was given, and the radius is used instead.
    float volume = -1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool echo = false;
    bool earPiece = false;
};

// One pass over one text. It keeps references to the stream, the file name and the set, so all
// three must outlive it. Its methods read from the same stream, each starting where the last one
// stopped; a failed value sets mBroken, which stops run(), group() and sound().
class VoiceParser {
public:
    VoiceParser(std::istringstream& in, const std::string& fileName, VoiceSet& set)
        : mIn(in), mFile(fileName), mSet(set) {}

    void run() {
        std::string word;
        while (!mBroken && readToken(mIn, word)) {
            if (word == "Group")
                group();
            else if (word == "#only")
                only();
            else if (word == "#endonly")
                continue;
            else if (pathEquals(word, "StartImportant") || pathEquals(word, "Important"))
                ++mImportantDepth;
            else if (pathEquals(word, "EndImportant") || pathEquals(word, "StopImportant")) {
                if (mImportantDepth > 0)
                    --mImportantDepth;
            } else
                unknown(word);
        }
    }

private:
    void unknown(const std::string& word) {
        warningLog.write("unkown token \"", word, "\" in voice file ", mFile, "\n");
    }

    // A number that does not read leaves the stream failed: nothing more
    // can be read, so the file ends here.
    bool number(const std::string& word, float& value) {
        if (readFloat(mIn, value))
            return true;
        fault(word, "a number");
        return false;
    }
    bool flag(const std::string& word, bool& value) {
        if (readBool(mIn, value))
            return true;
        fault(word, "0 or 1");
        return false;
    }
    void fault(const std::string& word, const char* expected) {
        errorLog.write("voice file ", mFile, ": ", expected, " was expected after \"", word,
                       "\"; the rest of the file is ignored\n");
        mBroken = true;
    }

    // Radius, Volume, Gain, Pitch, Echo, EarPiece; false when the word is
    // none of them.
    bool setting(const std::string& word, LineSettings& s) {
        if (word == "Radius")
            number(word, s.radius);
        else if (word == "Volume")
            number(word, s.volume);
        else if (word == "Gain")
            number(word, s.gain);
        else if (word == "Pitch")
            number(word, s.pitch);
        else if (word == "Echo")
            flag(word, s.echo);
        else if (word == "EarPiece")
            flag(word, s.earPiece);
        else
            return false;
        return true;
    }

    void group() {
        std::string name;
        if (!readToken(mIn, name))
            return;
        Ref<VoiceGroup> made(new VoiceGroup);
        LineSettings settings;
        std::string word;
        if (!readToken(mIn, word))
            return;
        while (!mBroken && word != "}") {
            float percent = 0.0f;
            if (word == "Chance") {
                if (number(word, percent))
                    made->chance = percent * 0.01f;
            } else if (word == "RareChance") {
                if (number(word, percent))
                    made->rareChance = percent * 0.01f;
            } else if (word == "Sound")
                sound(name, settings, *made);
            else if (word != "{" && !setting(word, settings))
                unknown(word);
            // Text that ends inside a group discards the group, since only the code after the loop
            // stores it.
            if (mBroken || !readToken(mIn, word))
                return;
        }
        made->lineIndex = made->rareIndex = 0;
        VoiceGroup::shuffle(made->lines);
        VoiceGroup::shuffle(made->rareLines);
        // A later group of the same name replaces the earlier one; their lines are not merged.
        mSet.groups[name] = made;
    }

    void sound(const std::string& groupName, const LineSettings& groupSettings, VoiceGroup& group) {
        LineSettings s = groupSettings;
        Ref<VoiceLine> line(new VoiceLine);
        bool rare = false;
        std::string defaultKey;
        std::string word;
        while (!mBroken && readToken(mIn, word) && word != "}") {
            if (word == "File") {
                std::string name;
                if (!readToken(mIn, name))
                    break;
                line->sound = loadSoundEffect(name, true);
                defaultKey = voiceCaptionKey(groupName, name);
            } else if (word == "CaptionKey") {
                readToken(mIn, line->captionKey);
            } else if (word == "Caption") {
                skipWhitespace(mIn);
                std::string text;
                int c;
                while ((c = mIn.peek()) != std::char_traits<char>::eof() && c != '\n' && c != '\r')
                    text.push_back(static_cast<char>(mIn.get()));
                line->caption.clear();
                // Each byte becomes one 16-bit character. Without the cast to unsigned char a
                // signed byte 0xE9 would widen to 0xFFE9 instead of 0x00E9.
                for (char ch : text)
                    line->caption.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
            } else if (word == "Rare") {
                rare = true;
            } else if (word != "{" && !setting(word, s)) {
                unknown(word);
            }
        }
        // Lines without a sound are dropped here, so pickLine() and listVoiceCaptions() use
        // line->sound without a test.
        if (mBroken || !line->sound.isValid())
            return;
        (rare ? group.rareLines : group.lines).push_back(line);
        SoundEffect& effect = *line->sound;
        if (s.volume > 0.0f)
            effect.setLoudness(s.volume);
        else
            effect.setRadius(s.radius);
        effect.setVolume(s.gain);
        effect.setPitch(s.pitch);
        effect.setEcho(s.echo);
        effect.setRelative(s.earPiece);
        line->important = mImportantDepth > 0;
        if (line->captionKey.empty() && !line->caption.empty())
            line->captionKey = defaultKey;
    }

    void only() {
        std::string level;
        if (!readToken(mIn, level))
            return;
        // Returning here leaves the section to be read like the rest of the file; its #endonly
        // then reaches run(), which passes over it.
        if (currentLevel.empty() || pathEquals(currentLevel, level))
            return;
        debugLog.write("Intentionally skipping some sounds intended for level:\n", level,
                       "\nin voice file: ", mFile, "\n");
        // Counts nested sections: an inner #only raises it to 2, its #endonly brings it back to 1,
        // and the next #endonly ends the skipping.
        int depth = 1;
        std::string word;
        while (readToken(mIn, word)) {
            if (word == "#endonly") {
                if (depth == 1)
                    return;
                --depth;
            } else if (word == "#only") {
                ++depth;
            }
        }
    }

    std::istringstream& mIn;
    const std::string& mFile;
    VoiceSet& mSet;
    int mImportantDepth = 0;
    bool mBroken = false;
};

} // namespace

std::string voiceCaptionKey(const std::string& group, const std::string& soundName) {
    // The first 11 characters are cut without a look at what they are; a name of 11 or fewer gives
    // just the group and "_". Dropping the ending makes the ogg and wav forms of a name share one
    // key.
    constexpr std::size_t prefix = 11; // "base/sound/"
    std::string stem;
    if (soundName.size() > prefix) {
        stem = soundName.substr(prefix);
        std::size_t dot = stem.rfind('.');
        if (dot != std::string::npos)
            stem.resize(dot);
    }
    return group + "_" + stem;
}

void VoiceGroup::shuffle(std::vector<Ref<VoiceLine>>& list) {
    const std::int32_t n = static_cast<std::int32_t>(list.size());
    // Swaps each place with a random one from itself to the end. With three lines, i = 0 draws j
    // from 0 to 2 and i = 1 draws from 1 to 2; the last place needs no draw.
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        std::int32_t j = i + globalRandom.rangeInt(0, n - i - 1);
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
    }
}

bool VoiceGroup::canSpeak() {
    const float now = static_cast<float>(getGameTime());
    if (lastSpoken < 0.0f || now - lastSpoken > gap) {
        // Success changes the state, so a second call right after it fails. A random 0.5 makes the
        // next gap about 1.05 seconds.
        lastSpoken = now;
        gap = 0.8f + 0.49999994f * globalRandom.nextFloat();
        return true;
    }
    return false;
}

// The tests run from chance to range to gap, and canSpeak() must stay last because it stamps the
// group: an earlier call would start the gap for a line nobody hears. The index moves only after
// all of them pass, so a refused line stays next in turn.
Ref<VoiceLine> VoiceGroup::pickLine(const Vector4& position) {
    const float r1 = globalRandom.nextFloat();
    if (chance < r1)
        return Ref<VoiceLine>();
    const float r2 = globalRandom.nextFloat();
    const bool rarePath = r2 <= rareChance && !rareLines.empty();
    std::vector<Ref<VoiceLine>>& list = rarePath ? rareLines : lines;
    std::uint16_t& index = rarePath ? rareIndex : lineIndex;
    if (list.empty())
        return Ref<VoiceLine>();
    if (index >= list.size())
        index = 0;
    Ref<VoiceLine> line = list[index];
    SoundEffect& sound = *line->sound;
    // Must come before isInRange(), so that the range is judged from the new position. A relative
    // sound is placed at the origin instead.
    sound.setPosition(sound.isRelative() ? Vector4(0.0f, 0.0f, 0.0f, 1.0f) : position);
    if (!line->important && !sound.isInRange())
        return Ref<VoiceLine>();
    if (!canSpeak())
        return Ref<VoiceLine>();
    // With three lines, index 2 steps to 3 and goes back to 0 with a new order. The line just
    // spoken can come first in it.
    if (++index >= list.size()) {
        index = 0;
        shuffle(list);
    }
    return line;
}

bool VoiceSet::parse(const std::string& fileName) {
    FileReadStream file;
    if (!file.open(fileName)) {
        errorLog.write("Cannot open voice file ", fileName, "!\n");
        return false;
    }
    std::string text;
    readStringInto(file, text);
    return parseText(std::move(text), fileName);
}

bool VoiceSet::parseText(std::string text, const std::string& fileName) {
    loadLog.write("Loading voice file ", fileName, "...", "\n");
    std::size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    // Must run before the stream is built, because the stream holds its own copy of the text.
    IncludePreprocessor(text, "#include");
    std::istringstream in(text);
    groups.clear();
    VoiceParser(in, fileName, *this).run();
    return true;
}

void setVoiceLevel(const std::string& levelName) {
    currentLevel = levelName;
}

Ref<VoiceSet> loadVoiceSet(const std::string& fileName, bool useCache) {
    auto& cache = voiceCache();
    if (useCache) {
        auto found = cache.find(fileName);
        if (found != cache.end())
            return found->second;
    }
    Ref<VoiceSet> set(new VoiceSet);
    if (!set->parse(fileName))
        return Ref<VoiceSet>();
    if (useCache)
        cache[fileName] = set;
    return set;
}

void clearVoiceSets() {
    voiceCache().clear();
}

bool listVoiceCaptions(const std::vector<std::string>& files, std::vector<std::string>& keys,
                       std::vector<std::string>& texts) {
    for (const std::string& file : files) {
        // A fresh set, so its captions are those of the file and not translations that speak() has
        // written into a shared one.
        Ref<VoiceSet> set = loadVoiceSet(file, false);
        if (!set.isValid())
            continue;
        for (const auto& [name, group] : set->groups)
            for (const Ref<VoiceLine>& line : group->lines) {
                if (line->caption.empty())
                    continue;
                keys.push_back(voiceCaptionKey(name, line->sound->getName()));
                std::string text;
                for (char16_t c : line->caption)
                    text.push_back(static_cast<char>(c));
                texts.push_back(std::move(text));
            }
    }
    return true;
}

const char* chatterCueName(std::int16_t state) {
    static const char* const names[] = {"NoChatter", "IdleChatter", "NervousChatter",
                                        "RelievedChatter", "Fighting"};
    return state >= 0 && state <= 4 ? names[state] : "";
}

void setChatterEnabled(bool on) {
    chatterSwitch = on;
}

bool CharacterVoice::setVoiceSet(const std::string& fileName) {
    voiceSet = loadVoiceSet(fileName, true);
    return voiceSet.isValid();
}

Ref<VoiceLine> CharacterVoice::speak(const std::string& cue, const Vector4& position) {
    if (!voiceSet.isValid())
        return Ref<VoiceLine>();
    auto found = voiceSet->groups.find(cue);
    if (found == voiceSet->groups.end())
        return Ref<VoiceLine>();
    Ref<VoiceLine> line = found->second->pickLine(position);
    if (!line.isValid())
        return line;
    if (!line->captionKey.empty()) {
        const auto& table = languageControlCenter.table(captionTable);
        auto row = table.find(line->captionKey);
        if (row != table.end()) {
            // An unknown language or an empty translation leaves the caption as it is. The line is
            // shared, so a caption stored here is seen by every user of the set.
            const int language = languageControlCenter.getLanguage();
            if (language >= 0 && language < LanguageControlCenter::languageCount &&
                !row->second[static_cast<std::size_t>(language)].empty())
                line->caption = row->second[static_cast<std::size_t>(language)];
        }
    }
    return line;
}

void CharacterVoice::restartInterval() {
    timer = 0.0f;
    interval = minInterval + (maxInterval - minInterval) * globalRandom.nextFloat();
}

void CharacterVoice::update(float dt) {
    if (chatter == 0)
        return;
    timer += dt;
    if (timer < interval)
        return;
    // Comes before the owner is asked, so a setChatter() call from speakCue() keeps the interval
    // it draws, and the timer also runs on while chatter is switched off.
    restartInterval();
    if (owner && chatterEnabled && chatterSwitch)
        owner->speakCue(chatterCueName(chatter));
}

void CharacterVoice::setChatter(std::int16_t state) {
    // Repeating the state must not restart the timer, or frequent calls would keep the cue from
    // ever coming due. A first real change also replaces the infinite starting interval.
    if (state == chatter)
        return;
    chatter = state;
    restartInterval();
}

} // namespace zv
