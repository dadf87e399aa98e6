// Text data reading: tokenising include-expanded text files and decoding
// UTF-16 translation tables, each beside a raw scan of the same bytes.
//
// Tokenising has two comparisons. BM_ScanWordsAndComments is the equal-work
// baseline: a plain loop over the same bytes that skips blanks, line and
// block comments and copies every word out, as the tokeniser must.
// BM_RawScanMemchr is the physical floor only (it looks at each byte for line
// ends and does none of the tokeniser's work).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/Stream.h"
#include "core/TextTokens.h"
#include "core/Translation.h"

namespace {

// A scratch folder for the generated files, removed at exit.
struct BenchFolder {
    BenchFolder()
        : path(std::filesystem::temp_directory_path() /
               ("cindervale-textbench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

const std::filesystem::path& benchFolder() {
    static const BenchFolder folder;
    return folder.path;
}

// About 10 MB once expanded: material-like blocks with comments, and every
// 64th block pulled in from one of eight include files.
const std::string& tokenText() {
    static const std::string text = [] {
        const std::string block = "material stone_wall_%N { // a line comment\n"
                                  "\tdiffuse textures/stone/wall.tga\n"
                                  "\tspecular 0.5 0.25 1.0 /* a block\n comment */ gloss 32\n"
                                  "\tblend add ; shader a/b\n}\n";
        for (int i = 0; i < 8; ++i) {
            std::ofstream include(benchFolder() / ("include" + std::to_string(i) + ".txt"));
            for (int j = 0; j < 16; ++j)
                include << block;
        }
        std::string main;
        main.reserve(10u << 20);
        std::size_t expanded = 0;
        const std::size_t includeSize = 16 * block.size();
        for (int n = 0; expanded < (10u << 20); ++n) {
            if (n % 64 == 63) {
                main += "#include \"" +
                        (benchFolder() / ("include" + std::to_string(n % 8) + ".txt")).string() + "\"\n";
                expanded += includeSize + 1;
            } else {
                main += block;
                expanded += block.size();
            }
        }
        return main;
    }();
    return text;
}

std::string expandedTokenText() {
    std::string text = tokenText();
    zv::IncludePreprocessor(text, "#include");
    return text;
}

std::size_t countTokens(std::string text) {
    std::istringstream in(std::move(text));
    std::string word;
    std::size_t count = 0;
    while (zv::readToken(in, word))
        ++count;
    return count;
}

// Include expansion and tokenising of the whole text, as a loader does after
// reading its file (the copy of the source text is not timed).
void BM_TokeniseWithIncludes(benchmark::State& state) {
    const std::string& source = tokenText();
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = source;
        state.ResumeTiming();
        zv::IncludePreprocessor(text, "#include");
        benchmark::DoNotOptimize(countTokens(std::move(text)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(expandedTokenText().size()) * state.iterations());
    state.counters["MB"] = static_cast<double>(expandedTokenText().size()) / (1 << 20);
}
BENCHMARK(BM_TokeniseWithIncludes)->Unit(benchmark::kMillisecond);

// Tokenising alone, over the already expanded text.
void BM_Tokenise(benchmark::State& state) {
    const std::string text = expandedTokenText();
    std::size_t words = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = text;
        state.ResumeTiming();
        words = countTokens(std::move(copy));
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_Tokenise)->Unit(benchmark::kMillisecond);

// The equal-work baseline: the same expanded bytes split into words in a
// plain loop over a char array, skipping blanks, "//" comments to the line
// end and "/*" comments to the next "*/" before each word, and copying each
// word into a string, as readToken does. Counts the same words.
void BM_ScanWordsAndComments(benchmark::State& state) {
    const std::string text = expandedTokenText();
    std::size_t words = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = text;
        state.ResumeTiming();
        const char* p = copy.data();
        const char* end = p + copy.size();
        std::string word;
        words = 0;
        while (p < end) {
            if (zv::isBlank(*p)) {
                ++p;
                continue;
            }
            if (*p == '/' && p + 1 < end && p[1] == '/') {
                while (p < end && *p != '\n' && *p != '\r')
                    ++p;
                continue;
            }
            if (*p == '/' && p + 1 < end && p[1] == '*') {
                p += 2;
                bool star = true;
                while (p < end && !(star && *p == '/'))
                    star = *p++ == '*';
                p += p < end;
                continue;
            }
            const char* q = p;
            while (q < end && !zv::isBlank(*q))
                ++q;
            word.assign(p, q);
            benchmark::DoNotOptimize(word.data());
            ++words;
            p = q;
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_ScanWordsAndComments)->Unit(benchmark::kMillisecond);

// The physical floor, not an equal-work baseline: the same bytes searched
// for line ends with memchr.
void BM_RawScanMemchr(benchmark::State& state) {
    const std::string text = expandedTokenText();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            ++lines;
            p = static_cast<const char*>(hit) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_RawScanMemchr)->Unit(benchmark::kMillisecond);

// A 5 MB UTF-16 table: quoted keys, seven quoted texts per row, some empty.
const std::string& tablePath() {
    static const std::string path = [] {
        const std::string file = (benchFolder() / "table.csv").string();
        std::u16string text;
        for (int n = 0; text.size() * 2 < (5u << 20); ++n) {
            std::string key = "\"menu_item_" + std::to_string(n) + "\"";
            text.append(key.begin(), key.end());
            text += u",\"Start a new campaign\",\"Commencer une campagne\",,\"Neues Spiel\",\"Nuova\","
                    u"\"\u041d\u043e\u0432\u0430\u044f \u0438\u0433\u0440\u0430\",\"\u65b0\u3057\u3044\"\r\n";
        }
        std::ofstream out(file, std::ios::binary);
        out << "\xff\xfe";
        out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
        return file;
    }();
    return path;
}

// The first load of a table into a new language centre, as the game loads
// each table once (making and dropping the centre is not timed).
void BM_DecodeTranslationTable(benchmark::State& state) {
    const std::string& path = tablePath();
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto center = std::make_unique<zv::LanguageControlCenter>();
        state.ResumeTiming();
        const bool ok = center->readTranslationTable(zv::messageTable, path);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        rows = static_cast<double>(center->table(zv::messageTable).size());
        center.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * state.iterations());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_DecodeTranslationTable)->Unit(benchmark::kMillisecond);

// The same file read through a stream and its code units counted in a plain
// loop (quotes and separators), without building any table.
void BM_RawScanTable(benchmark::State& state) {
    const std::string& path = tablePath();
    std::u16string units;
    for (auto _ : state) {
        zv::FileReadStream in(path);
        units.resize(static_cast<std::size_t>(in.size() / 2));
        in.read(units.data(), static_cast<int>(units.size() * 2));
        std::size_t marks = 0;
        for (char16_t c : units)
            marks += c == u'"' || c == u',' || c == u'\n';
        benchmark::DoNotOptimize(marks);
    }
    state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * state.iterations());
}
BENCHMARK(BM_RawScanTable)->Unit(benchmark::kMillisecond);

} // namespace
