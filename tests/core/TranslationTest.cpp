/*
 * Checks the translation tables from file bytes to lookup: reading and writing them as UTF-16LE
 * comma-separated text, choosing a language column, and rebuilding the level message and caption
 * tables from texts supplied by callbacks. Small tables are built from literals by a helper that
 * adds the byte-order mark; a larger one comes from a fixture. Some tests use a control center of
 * their own, but the free functions work on the global one, so tests that fill it clear its tables
 * at the end and take their callbacks out again.
 */
#include "core/Translation.h"

#include <gtest/gtest.h>

#include "core/Stream.h"
#include "core/TextHash.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::LanguageControlCenter;
using zv::test::TestFolder;
using Texts = LanguageControlCenter::Texts;

std::string fixture() {
    return std::string(CINDERVALE_TEST_DATA) + "/translation/table.csv";
}

// The bytes of a table file: the byte-order mark, then the text as UTF-16LE.
std::string tableBytes(const std::u16string& text) {
    // Callers that want only the encoded text cut these two bytes off with substr(2).
    std::string bytes = "\xff\xfe";
    for (char16_t unit : text) {
        // The low byte goes first: U+0416 becomes 16 04. Plain letters give zero bytes, so the
        // result must be handled by its length and not as a C string.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

TEST(TranslationTest, ReadsRowsCellsAndKeys) {
    LanguageControlCenter center;
    ASSERT_TRUE(center.readTranslationTable(zv::messageTable, fixture()));
    const auto& rows = center.table(zv::messageTable);

    // A row is a key and seven texts, one for each language. The empty cell at index 2 still holds
    // its place, so the texts behind it stay in their columns.
    EXPECT_EQ(rows.at("menu_quit"), (Texts{u"Quit", u"Quitter", u"", u"Beenden", u"Esci",
                                           u"\u0412\u044b\u0445\u043e\u0434", u"\u7d42\u4e86"}));
    // Cells past the seventh text start a new key.
    EXPECT_EQ(rows.at("k1")[6], u"g");
    EXPECT_EQ(rows.at("k2")[0], u"x");
    EXPECT_EQ(rows.at("multi")[0], u"line one\nline two");
    // A code unit the first six columns' fonts lack is dropped there only.
    EXPECT_EQ(rows.at("jp")[0], u"abc");
    EXPECT_EQ(rows.at("jp")[6], u"def\u7d42");
    EXPECT_EQ(rows.at("-12345")[0], u"neg");
    // A repeated key keeps only its last row.
    EXPECT_EQ(rows.at("dup"), (Texts{u"two"}));
    EXPECT_EQ(rows.at("tab")[1], u"T2");
    // A bare number in a text cell is ignored but still takes its column.
    EXPECT_EQ(rows.at("num")[0], u"");
    EXPECT_EQ(rows.at("num")[1], u"after");
    // The nine keys looked up above are the whole table, so the odd cells of the fixture created
    // no stray rows.
    EXPECT_EQ(rows.size(), 9u);
}

TEST(TranslationTest, HighCodeUnitColumnRules) {
    TestFolder folder("translation-high");
    const std::string path = folder.write(
        "t.csv", tableBytes(u"\"k\u2441\",\"a\u23ff\u2400\uffffb\",,,,,\"c\u2400\",\"d\u2400\uffff\"\n"));
    LanguageControlCenter center;
    ASSERT_TRUE(center.readTranslationTable(0, path));
    // The key keeps the unit and is narrowed to its low byte.
    const Texts& texts = center.table(0).at("kA");
    // U+23FF is kept while U+2400, the next unit, is dropped. The five commas in a row put c at
    // index 5, the last column with this rule, and d at index 6, where both high units survive.
    // The low byte of U+2441 is 0x41, which is why the key reads kA.
    EXPECT_EQ(texts[0], u"a\u23ffb");
    EXPECT_EQ(texts[5], u"c");
    EXPECT_EQ(texts[6], u"d\u2400\uffff");
}

TEST(TranslationTest, TextLengthLimit) {
    TestFolder folder("translation-limit");
    LanguageControlCenter center;
    // 8191 units is the longest text accepted; the limit of 8192 in the message is already one too
    // many.
    const std::u16string longest(8191, u'x');
    const std::string ok = folder.write("ok.csv", tableBytes(u"\"k\",\"" + longest + u"\"\n"));
    ASSERT_TRUE(center.readTranslationTable(0, ok));
    EXPECT_EQ(center.table(0).at("k")[0].size(), 8191u);

    // Dropped units do not count.
    const std::string dropped =
        folder.write("dropped.csv", tableBytes(u"\"k\",\"" + longest + u"\u2500\u2500\"\n"));
    // The text has 8193 units in the file, but both U+2500 are dropped in this column, which
    // leaves 8191.
    EXPECT_TRUE(center.readTranslationTable(0, dropped));

    zv::test::LogCapture log(zv::errorLog);
    const std::string tooLong = folder.write(
        "long.csv", tableBytes(u"\"before\",\"b\"\n\"k\",\"" + longest + u"x\"\n\"after\",\"a\"\n"));
    // The extra x makes 8192 units that all count. Reading stops there, so the row before it is
    // kept and the one after it is never reached.
    EXPECT_FALSE(center.readTranslationTable(0, tooLong));
    EXPECT_EQ(log.text(),
              "LanguageControlCenter::readTranslationTable - string too long! Limit is 8192 characters, "
              "increase the limit or shorten this string.\n");
    EXPECT_EQ(center.table(0).count("before"), 1u);
    EXPECT_EQ(center.table(0).at("k")[0], u""); // the key was read, its text not
    EXPECT_EQ(center.table(0).count("after"), 0u);
}

TEST(TranslationTest, TruncatedAndMissingFiles) {
    TestFolder folder("translation-truncated");
    LanguageControlCenter center;
    ASSERT_TRUE(center.readTranslationTable(0, fixture()));
    // A file that cannot be opened leaves the old rows alone, whereas one that opens replaces them
    // even if reading it fails later, as the size of 2 below shows.
    EXPECT_FALSE(center.readTranslationTable(0, folder.path("missing.csv")));
    EXPECT_EQ(center.table(0).size(), 9u); // unchanged

    // Ends inside quotes: false, the rows before stay.
    const std::string cut = folder.write("cut.csv", tableBytes(u"\"a\",\"A\"\n\"b\",\"unfinished"));
    EXPECT_FALSE(center.readTranslationTable(0, cut));
    // Row b counts too, because its key was complete before the text broke off.
    EXPECT_EQ(center.table(0).size(), 2u);
    EXPECT_EQ(center.table(0).at("a")[0], u"A");

    // A final odd byte is ignored; an empty file or one of a lone byte-order
    // mark gives an empty table.
    const std::string odd = folder.write("odd.csv", tableBytes(u"\"a\",\"A\"") + "\x41");
    EXPECT_TRUE(center.readTranslationTable(0, odd));
    EXPECT_EQ(center.table(0).at("a")[0], u"A");
    // On the first pass the table still holds row a, so finding it empty shows that old rows go
    // even when the new file has none.
    for (const char* bytes : {"", "\xff", "\xff\xfe"}) {
        const std::string path = folder.write("tiny.csv", bytes);
        EXPECT_TRUE(center.readTranslationTable(0, path));
        EXPECT_TRUE(center.table(0).empty());
    }
}

TEST(TranslationTest, WriteThenReadGivesTheSameTable) {
    TestFolder folder("translation-roundtrip");
    LanguageControlCenter center;
    auto& rows = center.table(zv::captionTable);
    rows["b"] = Texts{u"E", u"F"};
    // Line break, comma and tab must survive inside the quotes. U+FFFF stands in the seventh text
    // because the other columns would lose it on reading.
    rows["a"] = Texts{u"line\nbreak, comma\ttab", u"", u"", u"", u"", u"\u0416", u"\u7d42\uffff"};
    // A row without any text must be written and read back as well.
    rows["-5"] = Texts{};

    const std::string path = folder.path("out.csv");
    center.writeTranslationTable(zv::captionTable, path);
    const std::string bytes = zv::test::readBytes(path);
    // Rows in key order; empty texts leave bare commas.
    const std::string lastRow = tableBytes(u"\"b\",\"E\",\"F\",,,,,\r\n").substr(2);
    EXPECT_EQ(bytes.substr(0, 2), "\xff\xfe");
    EXPECT_EQ(bytes.substr(bytes.size() - lastRow.size()), lastRow);
    // The minus sign sorts before the letters, so this row comes first. Twenty bytes are ten
    // units: the quoted key and six of its seven commas.
    EXPECT_EQ(bytes.substr(2, 20), tableBytes(u"\"-5\",,,,,,,\r\n").substr(2, 20));

    LanguageControlCenter reader;
    ASSERT_TRUE(reader.readTranslationTable(zv::captionTable, path));
    // Comparing whole maps also shows that the \r\n row ends leave nothing in the texts or keys.
    EXPECT_EQ(reader.table(zv::captionTable), rows);

    // A file that cannot be created is skipped silently.
    center.writeTranslationTable(zv::captionTable, folder.path("no/such/folder.csv"));
}

TEST(TranslationTest, LanguageSelectionAndLookup) {
    LanguageControlCenter center;
    EXPECT_EQ(center.getLanguageCount(), 7);
    EXPECT_EQ(center.getLanguageName(1), u"Fran\u00e7ais");
    // Seven languages have the indices 0 to 6, so 7 is refused and the current language stays.
    center.setLanguage(7);
    EXPECT_EQ(center.getLanguage(), 0);
    center.setLanguage(6);
    EXPECT_EQ(center.getLanguage(), 6);
    EXPECT_EQ(center.getLanguageName(center.getLanguage()), u"Nihongo");
    EXPECT_EQ(center.getLanguageName(7), u"");

    // The free lookup function reads this global object, not the local one above.
    LanguageControlCenter& global = zv::languageControlCenter;
    ASSERT_TRUE(global.readTranslationTable(zv::messageTable, fixture()));
    global.setLanguage(1);
    EXPECT_EQ(zv::getTranslation(zv::messageTable, "menu_quit"), u"Quitter");
    // The lookup hands out the table's own text, not a copy.
    EXPECT_EQ(&zv::getTranslation(zv::messageTable, "menu_quit"), &global.table(0).at("menu_quit")[1]);
    // An empty cell gets no fallback to English.
    global.setLanguage(2);
    EXPECT_EQ(zv::getTranslation(zv::messageTable, "menu_quit"), u"");
    // An unknown key or table number gives an empty text, so callers need no check of their own
    // before a lookup.
    EXPECT_EQ(zv::getTranslation(zv::messageTable, "missing"), u"");
    EXPECT_EQ(zv::getTranslation(3, "menu_quit"), u"");
    EXPECT_EQ(zv::getTranslation(-1, "menu_quit"), u"");
    // The settings page writes the index directly; a bad one finds nothing.
    *global.languageRef() = 9;
    EXPECT_EQ(zv::getTranslation(zv::messageTable, "menu_quit"), u"");
    // The bad index written above would otherwise stay in the global object for later tests.
    global.setLanguage(0);
    zv::clearLanguageTables();
    EXPECT_TRUE(global.table(zv::messageTable).empty());
}

TEST(TranslationTest, LevelMessagesAreWrittenWhereTheyAreRead) {
    // The level writer and loader both derive the path by cutting at the
    // last dot of the file name.
    EXPECT_EQ(zv::messageTranslationPath("base/level/intro.hab"), "base/level/intro.csv");
    // Only the last dot of the file name is cut, so v1.2 in the folder and the first dot of
    // intro.v2 stay.
    EXPECT_EQ(zv::messageTranslationPath("base/level/v1.2/intro.v2.hab"), "base/level/v1.2/intro.v2.csv");
    // The file name has no dot, so the ending is added and the dot in the folder name is left
    // alone.
    EXPECT_EQ(zv::messageTranslationPath("base/level.d/intro"), "base/level.d/intro.csv");

    TestFolder folder("translation-level");
    const std::string levelPath = folder.path("intro.v2.hab");

    EXPECT_FALSE(zv::updateMessageTranslation(zv::levelMessageTable, true)); // no level yet
    // Plays the part of a loaded level. Each text becomes a row whose key is its hash in decimal
    // and whose English cell is the text itself.
    zv::levelMessageTexts = [](std::vector<std::string>& texts) {
        texts = {"Hold the bridge", "Reach the mill"};
        return true;
    };
    // No message of the level stands behind this row, so it must not reach the written file; the
    // count near the end checks that.
    zv::languageControlCenter.table(zv::levelMessageTable)["old"] = Texts{u"x"};
    zv::writeMessageTranslation(true, zv::messageTranslationPath(levelPath));
    zv::levelMessageTexts = nullptr;

    // Emptying the table first makes sure that the rows found below come from the file.
    zv::clearMessageTranslation();
    EXPECT_TRUE(zv::languageControlCenter.table(zv::levelMessageTable).empty());
    zv::test::LogCapture log(zv::errorLog);
    const std::string tablePath = zv::messageTranslationPath(levelPath);
    ASSERT_TRUE(zv::loadMessageTranslation(tablePath));
    // The error log also receives this notice when loading succeeds, so it is not a sign of
    // failure.
    EXPECT_EQ(log.text(), "LOADING MESSAGE TRANSLATION: \"" + tablePath + "\"\n");
    EXPECT_EQ(zv::messageTranslationFile(), tablePath);
    EXPECT_EQ(zv::getTranslation(zv::levelMessageTable, zv::hashStringText("Hold the bridge")),
              u"Hold the bridge");
    EXPECT_EQ(zv::languageControlCenter.table(zv::levelMessageTable).count("old"), 0u);
    zv::clearMessageTranslation();
    // Clearing forgets the remembered path together with the rows.
    EXPECT_EQ(zv::messageTranslationFile(), "");
}

TEST(TranslationTest, CaptionRebuildMergesIntoTheEnglishColumn) {
    // The paths below are relative, so the rebuild depends on this folder being the working
    // directory.
    TestFolder folder("translation-captions", true);
    folder.write("base/character/voices/guard/guard.voice", "");
    // Lies beside the voice files but has another ending, so it must not be handed to the lister.
    folder.write("base/character/voices/readme.txt", "");
    folder.write("base/menu/brief.sho", "");
    folder.write("base/language/captions.csv", tableBytes(u"\"guard_halt\",\"Halt\",\"Halte\"\n"));
    // The existing captions have to be loaded before the rebuild, which merges into the rows in
    // memory.
    zv::loadLanguageFiles();

    std::vector<std::string> voiceFiles;
    zv::voiceCaptionLister = [&](const std::vector<std::string>& files, std::vector<std::string>& keys,
                                 std::vector<std::string>& texts) {
        voiceFiles = files;
        keys = {"guard_halt", "guard_new"};
        // Blanks, line ends and the quotes around a text are stripped, leaving Stop! as the
        // caption.
        texts = {" \t\"Stop!\" \r\n", "Who goes there"};
        return true;
    };
    zv::slideShowCaptionLister = [](const std::vector<std::string>&, std::vector<std::string>& keys,
                                    std::vector<std::string>&) {
        keys = {"dropped"};
        return false; // a failed source adds nothing
    };
    zv::buildCaptionTable();
    // The lister holds a reference to the local voiceFiles, so it must be taken out before this
    // test returns.
    zv::voiceCaptionLister = nullptr;
    zv::slideShowCaptionLister = nullptr;

    EXPECT_EQ(voiceFiles, std::vector<std::string>{"base/character/voices/guard/guard.voice"});
    LanguageControlCenter written;
    ASSERT_TRUE(written.readTranslationTable(zv::captionTable, "base/language/captions.csv"));
    // The new English text replaces Halt, while the French one beside it is kept.
    EXPECT_EQ(written.table(zv::captionTable).at("guard_halt"), (Texts{u"Stop!", u"Halte"}));
    EXPECT_EQ(written.table(zv::captionTable).at("guard_new"), (Texts{u"Who goes there"}));
    EXPECT_EQ(written.table(zv::captionTable).count("dropped"), 0u);
    zv::clearLanguageTables();
}

TEST(TranslationTest, SymbolTableListsEachCodeUnit) {
    TestFolder folder("translation-symbols");
    // The letters are given out of order to show that the output is sorted by code.
    const std::string input = folder.write("in.txt", tableBytes(u"ba"));
    const std::string output = folder.path("symbols.txt");
    ASSERT_TRUE(zv::buildSymbolTable(input, output));
    // Each unit gets a line with its decimal code and count. Then follow all units in a row and an
    // initializer list of their codes that ends in 0.
    EXPECT_EQ(zv::test::readBytes(output),
              tableBytes(u"a  code: 97  count: 1\nb  code: 98  count: 1\nab\n\n\n"
                         u"// The following character hash was generated automatically\n{ 97, 98,  0 };"));
    EXPECT_FALSE(zv::buildSymbolTable(folder.path("missing.txt"), output));
    EXPECT_FALSE(zv::buildSymbolTable(input, folder.path("no/folder/out.txt")));
}

TEST(TranslationTest, WideTextHelpers) {
    // Each unit keeps only its low byte: U+0142 becomes 0x42, which is B, and U+00E9 becomes 0xE9.
    EXPECT_EQ(zv::narrow(u"a\u0142\u00e9"), "aB\xe9");
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeWideChars(out, u"A\u0416");
    // Two bytes for each unit, low byte first, with neither a byte-order mark nor a closing zero.
    EXPECT_EQ(bytes, (zv::ByteArray{0x41, 0x00, 0x16, 0x04}));
}

} // namespace
