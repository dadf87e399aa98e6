#pragma once
// Translation tables.
//
// Every text the player reads is looked up by a narrow key and shown in the
// current language:
//
//     const std::u16string& text = zv::getTranslation(zv::messageTable, "menu_quit");
//
// Three tables exist: the message table (base/language/language.csv) and the
// caption table (base/language/captions.csv), read once at start-up, and the
// level message table, read with each level and emptied when it is unloaded.
// A missing key, or an empty cell, gives the empty text: there is no fallback
// to another language.
//
// Table files are UTF-16 little-endian (byte-order mark first), one row per
// key: the key, then seven cells for the languages in the order of
// LanguageControlCenter::getLanguageName. Cells are separated by commas or
// tabs and quoted; a quoted cell keeps everything (line ends, commas) up to
// the next double quote. A key may also stand bare as a number ("-12345").
// Columns 0 to 5 cannot show code units of U+2400 and above (their fonts have
// no such glyphs), so those are dropped while reading; the last column keeps
// them. A text holds at most 8191 code units.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class FileWriteStream;

enum TranslationTable : int { messageTable = 0, captionTable = 1, levelMessageTable = 2 };

class LanguageControlCenter {
public:
    static constexpr int languageCount = 7;
    static constexpr int tableCount = 3;
    // The longest text a table cell may hold, in code units.
    static constexpr std::size_t maxTextLength = 8191;

    using Texts = std::array<std::u16string, languageCount>;
    // Ordered byte-wise by key.
    using Table = std::map<std::string, Texts, std::less<>>;

    LanguageControlCenter();

    // Replaces the table's rows with the file's. False when the file cannot
    // be opened (the table is then unchanged), when a text is too long or when
    // the file ends inside quotes (the rows before stay).
    bool readTranslationTable(int table, const std::string& path);
    // Writes the table in the file format; a file that cannot be created is
    // skipped silently.
    void writeTranslationTable(int table, const std::string& path) const;

    int getLanguage() const { return mLanguage; }
    // The settings page edits the index in place.
    std::int32_t* languageRef() { return &mLanguage; }
    // Ignored unless index is below the number of languages.
    void setLanguage(unsigned index);
    int getLanguageCount() const { return static_cast<int>(mLanguages.size()); }
    // The language's own name; empty for an index outside the list.
    const std::u16string& getLanguageName(int index) const;

    // The table with that index (0, 1 or 2).
    Table& table(int index) { return mTables[static_cast<std::size_t>(index)]; }
    const Table& table(int index) const { return mTables[static_cast<std::size_t>(index)]; }

private:
    std::array<Table, tableCount> mTables;
    std::int32_t mLanguage = 0;
    std::vector<std::u16string> mLanguages;
};

extern LanguageControlCenter languageControlCenter;

// The key's text in the current language: a reference into the table, or to
// a shared empty text for a missing key, a table outside 0-2 or a language
// index outside the list. With "-buildtranslation", the first call rebuilds
// the caption table first.
const std::u16string& getTranslation(int table, std::string_view key);

// Reads base/language/language.csv and base/language/captions.csv.
void loadLanguageFiles();
// Empties the message and caption tables.
void clearLanguageTables();

// The level message table of a level file: its path cut at the last dot of
// its file name, with ".csv" appended. Reading and writing both use it.
std::string messageTranslationPath(std::string_view levelPath);
// Remembers path, logs it and reads it into the level message table.
bool loadMessageTranslation(const std::string& path);
// Forgets the path and empties the level message table.
void clearMessageTranslation();
// The path loadMessageTranslation was last given; empty when none.
const std::string& messageTranslationFile();

// Enters the current level's texts into the table's English column under
// their hashStringText keys (emptying the table first when asked). False when
// there is no current level with a player.
bool updateMessageTranslation(int table, bool clearFirst);
// updateMessageTranslation on the level message table, then writes it to path.
void writeMessageTranslation(bool clearFirst, const std::string& path);

// Rebuilds the English column of the caption table from the voice files under
// base/character/voices and the slide shows under base, and writes
// base/language/captions.csv.
void buildCaptionTable();
// Lists every code unit a UTF-16 text file uses with its count, for building
// font glyph sets. False when either file cannot be opened.
bool buildSymbolTable(const std::string& inputPath, const std::string& outputPath);

// The low bytes of the code units.
std::string narrow(const std::u16string& wide);
// Each code unit as two bytes, low byte first, without a terminator.
void writeWideChars(FileWriteStream& stream, const std::u16string& wide);

// Services of other subsystems the tables are built from. Each is installed by
// its owner; while one is not installed its source counts as failed.
//
// The current level's texts: the level's own text first, then its triggers'
// texts. False when there is no current level with a valid player.
extern std::function<bool(std::vector<std::string>& texts)> levelMessageTexts;
// Caption keys and 8-bit texts of voice files, and of slide-show files.
using CaptionLister = std::function<bool(const std::vector<std::string>& files,
                                         std::vector<std::string>& keys, std::vector<std::string>& texts)>;
extern CaptionLister voiceCaptionLister;
extern CaptionLister slideShowCaptionLister;

} // namespace zv
