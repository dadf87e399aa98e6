/*
 * Reads, looks up, rebuilds and writes the translation tables, which live in the one
 * languageControlCenter object. A table file is turned into UTF-16 units, and a small state
 * machine sorts them into keys and language columns; getTranslation then picks the column of the
 * current language. The build functions work the other way: they collect texts through the
 * installed callbacks, enter them in column 0 and write the table back. Since they change only
 * that column, a table must be read before it is rebuilt, or the written file has lost its other
 * languages.
 */
#include "core/Translation.h"

#include <algorithm>

#include "core/FileList.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "core/TextHash.h"
#include "core/TextTokens.h"

namespace zv {

LanguageControlCenter languageControlCenter;

std::function<bool(std::vector<std::string>&)> levelMessageTexts;
CaptionLister voiceCaptionLister;
CaptionLister slideShowCaptionLister;

namespace {

// Lookups return references, so the empty result has to be an object that outlives the call.
const std::u16string emptyText;
std::string messageTablePath;

// Column positions while reading a row: before the key, directly behind the
// key (before its separator), or a language column 0-6.
constexpr int keyPosition = -2;
// Kept apart from column 0 so that the separator behind the key leads to column 0 rather than past
// it. Separators move a row through -2 (key), -1, 0, 1 and on to 6.
constexpr int afterKeyPosition = -1;

// Code units from here up are not in the fonts of columns 0 to 5.
constexpr char16_t firstDroppedUnit = 0x2400;

// The whole file as UTF-16 code units, the byte-order mark included; a final
// odd byte is dropped. False when the file cannot be opened.
bool readCodeUnits(const std::string& path, std::u16string& units) {
    FileReadStream file(path);
    if (!file.isOpen())
        return false;
    const int size = file.size();
    units.resize(static_cast<std::size_t>(size > 0 ? size / 2 : 0));
    const int got = units.empty() ? 0 : file.read(units.data(), static_cast<int>(units.size() * 2));
    // Shrinks to what was really read, so a short read leaves no zero units at the end.
    units.resize(static_cast<std::size_t>(got / 2));
    return true;
}

// Puts the low byte first whatever the machine's own byte order: U+0420 becomes the bytes 20 04.
void appendUnit(std::string& out, char16_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

void appendUnits(std::string& out, std::u16string_view units) {
    for (char16_t unit : units)
        appendUnit(out, unit);
}

// The cast to unsigned char stops sign extension: byte E9 becomes unit 00E9, not FFE9.
void appendAscii(std::string& out, std::string_view text) {
    for (char c : text)
        appendUnit(out, static_cast<unsigned char>(c));
}

} // namespace

// The position in this list is the language index and also the column number in the table files,
// so the order must match the files and the count must equal languageCount.
LanguageControlCenter::LanguageControlCenter()
    : mLanguages{u"English",  u"Fran\u00e7ais", u"Espa\u00f1ol",
                 u"Deutsche", u"Italiano",      u"\u0420\u0443\u0441\u0441\u043a\u0438\u0439",
                 u"Nihongo"} {}

// A negative number passed in turns into a huge unsigned value and is ignored like any other index
// outside the list.
void LanguageControlCenter::setLanguage(unsigned index) {
    if (!mLanguages.empty() && index < mLanguages.size())
        mLanguage = static_cast<std::int32_t>(index);
}

const std::u16string& LanguageControlCenter::getLanguageName(int index) const {
    if (index < 0 || index >= static_cast<int>(mLanguages.size()))
        return emptyText;
    return mLanguages[static_cast<std::size_t>(index)];
}

bool LanguageControlCenter::readTranslationTable(int tableIndex, const std::string& path) {
    if (tableIndex < 0 || tableIndex >= tableCount)
        return false;
    std::u16string units;
    if (!readCodeUnits(path, units))
        return false;
    Table& rows = mTables[static_cast<std::size_t>(tableIndex)];
    rows.clear();

    int position = keyPosition;
    // Stays valid while further rows are added, because a map does not move its entries.
    Texts* entry = nullptr; // the current key's entry
    bool collecting = false;
    std::u16string number;
    std::u16string text;
    text.reserve(maxTextLength + 1);
    std::string key;

    auto startKey = [&](const std::u16string& wideKey) {
        key.clear();
        for (char16_t unit : wideKey)
            key.push_back(static_cast<char>(unit & 0xFF));
        // A key that occurs again starts with seven empty texts: the later row replaces the
        // earlier one whole, and the two are not merged.
        auto [it, added] = rows.try_emplace(key);
        if (!added)
            it->second = Texts{};
        entry = &it->second;
        position = afterKeyPosition;
    };

    const char16_t* p = units.data();
    const char16_t* end = p + units.size();
    if (p < end)
        ++p; // the byte-order mark, whatever it holds
    while (p < end) {
        const char16_t unit = *p++;
        switch (unit) {
        case u'\n':
            position = keyPosition;
            break;
        case u'\r':
            break;
        case u',':
        case u'\t':
            // A bare number becomes a key only here, at its separator. For -12345,"Quit" the comma
            // calls startKey, which sets position to -1, and the test below then moves it on to 0,
            // where the quoted text is stored.
            if (collecting && position == keyPosition)
                startKey(number);
            collecting = false;
            if (position == afterKeyPosition)
                position = 0;
            else if (position == languageCount - 1)
                position = keyPosition;
            else if (position >= 0)
                ++position;
            break;
        case u'"': {
            // The first quote found closes the cell; there is no escape for a quote inside a text.
            // Line ends and separators before it are passed over here and never reach the switch.
            const char16_t* close =
                std::char_traits<char16_t>::find(p, static_cast<std::size_t>(end - p), u'"');
            if (!close)
                return false;
            // True for columns 0 to 5 only; keys and column 6 keep all their units.
            const bool dropHigh = position >= 0 && position < languageCount - 1;
            text.clear();
            for (const char16_t* c = p; c < close; ++c) {
                if (dropHigh && *c >= firstDroppedUnit)
                    continue;
                // Cells that drop nothing are normally copied in one go on the first pass. Only
                // one longer than maxTextLength goes on unit by unit, up to the error below.
                if (!dropHigh && static_cast<std::size_t>(close - c) <= maxTextLength - text.size()) {
                    text.append(c, close); // the rest is kept whole and fits
                    break;
                }
                // Only kept units count towards the limit: 9000 units of which 1000 are dropped
                // still fit, while a kept unit number 8192 ends the read.
                if (text.size() == maxTextLength) {
                    errorLog.write("LanguageControlCenter::readTranslationTable - string too long! Limit is ",
                                   maxTextLength + 1,
                                   " characters, increase the limit or shorten this string.\n");
                    return false;
                }
                text.push_back(*c);
            }
            p = close + 1;
            if (position == keyPosition)
                startKey(text);
            else if (position >= 0 && entry)
                (*entry)[static_cast<std::size_t>(position)] = text;
            break;
        }
        default:
            // Once a number has begun, every unit up to the next separator, quote or line end
            // joins it, not just digits. Outside a number, other unquoted units are skipped.
            if (collecting) {
                number.push_back(unit);
            } else if ((unit >= u'0' && unit <= u'9') || unit == u'-') {
                collecting = true;
                number.assign(1, unit);
            }
            break;
        }
    }
    return true;
}

void LanguageControlCenter::writeTranslationTable(int tableIndex, const std::string& path) const {
    if (tableIndex < 0 || tableIndex >= tableCount)
        return;
    FileWriteStream file(path);
    if (!file.isOpen())
        return;
    std::string bytes;
    bytes.push_back(static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(0xFE));
    // Rows come out in key order, so the same table gives the same file. An empty cell is written
    // as its comma alone, which the reader counts as a column: a row with only English reads
    // "key","Quit",,,,,, and has seven commas.
    for (const auto& [key, texts] : mTables[static_cast<std::size_t>(tableIndex)]) {
        appendUnit(bytes, u'"');
        appendAscii(bytes, key);
        appendUnit(bytes, u'"');
        for (const std::u16string& text : texts) {
            appendUnit(bytes, u',');
            if (!text.empty()) {
                appendUnit(bytes, u'"');
                appendUnits(bytes, text);
                appendUnit(bytes, u'"');
            }
        }
        appendUnit(bytes, u'\r');
        appendUnit(bytes, u'\n');
    }
    file.write(bytes.data(), static_cast<int>(bytes.size()));
}

const std::u16string& getTranslation(int tableIndex, std::string_view key) {
    static bool captionsRebuilt = false;
    if (buildTranslation && !captionsRebuilt) {
        // Set before the build, so a lookup made during it does not start another one.
        captionsRebuilt = true;
        loadLog.write("\n------------------------------\nBUILDING TRANSLATION TABLES\n"
                      "------------------------------\n");
        buildCaptionTable();
    }
    const LanguageControlCenter& center = languageControlCenter;
    const int language = center.getLanguage();
    // The language is checked here too, because languageRef lets a caller change it without going
    // through setLanguage.
    if (tableIndex < 0 || tableIndex >= LanguageControlCenter::tableCount || language < 0 ||
        language >= LanguageControlCenter::languageCount)
        return emptyText;
    const LanguageControlCenter::Table& rows = center.table(tableIndex);
    auto it = rows.find(key);
    if (it == rows.end())
        return emptyText;
    // The reference is good only until the table is cleared or read again, or this text is
    // replaced.
    return it->second[static_cast<std::size_t>(language)];
}

void loadLanguageFiles() {
    languageControlCenter.readTranslationTable(messageTable, "base/language/language.csv");
    languageControlCenter.readTranslationTable(captionTable, "base/language/captions.csv");
}

void clearLanguageTables() {
    languageControlCenter.table(messageTable).clear();
    languageControlCenter.table(captionTable).clear();
}

std::string messageTranslationPath(std::string_view levelPath) {
    const std::size_t slash = levelPath.find_last_of("/\\");
    const std::size_t dot = levelPath.find_last_of('.');
    // A dot in a folder name must not cut the path: "maps/v1.2/town" becomes "maps/v1.2/town.csv",
    // and "maps/v1.2/town.lvl" gives the same result.
    const bool dotInName = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    std::string path(dotInName ? levelPath.substr(0, dot) : levelPath);
    path += ".csv";
    return path;
}

bool loadMessageTranslation(const std::string& path) {
    // Stored before the read, so messageTranslationFile gives this path even when reading fails.
    messageTablePath = path;
    errorLog.write("LOADING MESSAGE TRANSLATION: \"", path, "\"\n");
    return languageControlCenter.readTranslationTable(levelMessageTable, path);
}

void clearMessageTranslation() {
    messageTablePath.clear();
    errorLog.write("CLEARING MESSAGE TRANSLATION TABLE\n");
    languageControlCenter.table(levelMessageTable).clear();
}

const std::string& messageTranslationFile() {
    return messageTablePath;
}

namespace {

// Sets the English column of key's entry (created when missing); the other
// columns stay. Texts are widened one code unit per byte, sign-extended.
void enterEnglish(LanguageControlCenter::Table& rows, const std::string& key, const std::string& text) {
    std::u16string wide;
    toWide(wide, text);
    rows[key][0] = std::move(wide);
}

} // namespace

bool updateMessageTranslation(int tableIndex, bool clearFirst) {
    if (tableIndex < 0 || tableIndex >= LanguageControlCenter::tableCount)
        return false;
    LanguageControlCenter::Table& rows = languageControlCenter.table(tableIndex);
    // Happens before the texts are asked for, so after a failure the table is left empty if
    // clearing was requested.
    if (clearFirst)
        rows.clear();
    std::vector<std::string> texts;
    if (!levelMessageTexts || !levelMessageTexts(texts))
        return false;
    // The key is computed from the text itself: equal texts share one entry, and an edited text
    // gets a new key while the old entry stays unless the table was cleared.
    for (const std::string& text : texts)
        enterEnglish(rows, hashStringText(text), text);
    return true;
}

void writeMessageTranslation(bool clearFirst, const std::string& path) {
    // Nothing is written when the texts cannot be had, so an existing file is kept.
    if (updateMessageTranslation(levelMessageTable, clearFirst))
        languageControlCenter.writeTranslationTable(levelMessageTable, path);
}

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap round for a name shorter than
    // the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Captions are shown as written, without the quotes the table format cannot
// hold and without surrounding blanks.
std::string cleanCaption(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    // Quotes go before the blanks are trimmed, so blanks just inside them are trimmed as well: "
    // Hi " in quotes becomes Hi.
    for (char c : text)
        if (c != '"')
            clean += c;
    std::size_t first = 0;
    while (first < clean.size() && isBlank(clean[first]))
        ++first;
    std::size_t last = clean.size();
    while (last > first && isBlank(clean[last - 1]))
        --last;
    return clean.substr(first, last - first);
}

void listFilesEndingIn(const std::string& folder, std::string_view suffix, std::vector<std::string>& files) {
    std::vector<std::string> found;
    collectFiles(folder, found, 1, std::string(suffix));
    for (std::string& name : found)
        if (endsWith(name, suffix))
            files.push_back(std::move(name));
}

void gatherCaptions(const CaptionLister& lister, const std::vector<std::string>& files,
                    std::vector<std::string>& keys, std::vector<std::string>& texts) {
    std::vector<std::string> k;
    std::vector<std::string> t;
    if (!lister || !lister(files, k, t))
        return;
    // Keys and texts are matched by index in the caller, so both lists must grow by the same
    // number: from 5 keys and 4 texts, 4 pairs are taken.
    const std::size_t n = std::min(k.size(), t.size());
    keys.insert(keys.end(), k.begin(), k.begin() + static_cast<std::ptrdiff_t>(n));
    texts.insert(texts.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace

void buildCaptionTable() {
    std::vector<std::string> voiceFiles;
    std::vector<std::string> showFiles;
    listFilesEndingIn("base/character/voices", ".voice", voiceFiles);
    listFilesEndingIn("base", ".sho", showFiles);

    loadLog.write("Getting caption input from the voice files:\n", std::string(58, '-'), "\n");
    for (const std::string& name : voiceFiles)
        loadLog.write("\t", name, "\n");
    loadLog.write("\nGetting caption input from the showtime files:\n", std::string(55, '-'), "\n");
    for (const std::string& name : showFiles)
        loadLog.write("\t", name, "\n");

    std::vector<std::string> keys;
    std::vector<std::string> texts;
    gatherCaptions(voiceCaptionLister, voiceFiles, keys, texts);
    gatherCaptions(slideShowCaptionLister, showFiles, keys, texts);

    // The rows are not cleared, so the other languages keep their texts. Voice captions were
    // gathered first, so a key found in both sources ends up with the slide show's text.
    LanguageControlCenter::Table& rows = languageControlCenter.table(captionTable);
    for (std::size_t i = 0; i < keys.size(); ++i)
        enterEnglish(rows, keys[i], cleanCaption(texts[i]));
    languageControlCenter.writeTranslationTable(captionTable, "base/language/captions.csv");
}

bool buildSymbolTable(const std::string& inputPath, const std::string& outputPath) {
    std::u16string units;
    // The input is read before the output is opened, so a missing input creates no output file.
    if (!readCodeUnits(inputPath, units))
        return false;
    FileWriteStream out(outputPath);
    if (!out.isOpen())
        return false;
    std::map<char16_t, std::uint32_t> counts;
    // Starts at 1 to leave out the byte-order mark.
    for (std::size_t i = 1; i < units.size(); ++i)
        ++counts[units[i]];

    std::string bytes;
    bytes.push_back(static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(0xFE));
    // The map is sorted by code unit, so all three lists share one order. For the text ABA they
    // are the lines "A  code: 65  count: 2" and "B  code: 66  count: 1", then AB, then the numbers
    // 65, 66 and a closing 0.
    for (const auto& [unit, count] : counts) {
        appendUnit(bytes, unit);
        appendAscii(bytes, "  code: " + std::to_string(unit) + "  count: " + std::to_string(count) + "\n");
    }
    for (const auto& entry : counts)
        appendUnit(bytes, entry.first);
    appendAscii(bytes, "\n\n\n// The following character hash was generated automatically\n{ ");
    for (const auto& entry : counts)
        appendAscii(bytes, std::to_string(entry.first) + ", ");
    appendAscii(bytes, " 0 };");
    out.write(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

std::string narrow(const std::u16string& wide) {
    std::string out;
    toNarrow(out, wide);
    return out;
}

void writeWideChars(FileWriteStream& stream, const std::u16string& wide) {
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    appendUnits(bytes, wide);
    // An empty text writes nothing at all, and a reader gets no length or end mark from this
    // function.
    if (!bytes.empty())
        stream.write(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace zv
