// Level-package replay: a 50 MB package of mixed files (text, image-like and
// incompressible data) read through the reader thread to the last entry.
//
// The baseline that does the same work under the same conditions is
// BM_RawInflateFromFile: one plain loop that reads the same package file
// piece by piece and inflates every entry into a newly allocated buffer of
// the entry's size (freed after, as the loader frees what it took), so it
// pays the same reads and the same first touches of fresh memory.
// BM_RawUncompress, raw inflation of the pieces from memory into one reused
// buffer, is kept as the inflate-only reference: it reads no file and
// touches no new memory. The replay should keep close to the equal-work
// rate: handing the entries to the loader must cost little.
#include "core/Archiver.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchSmoke.h"

namespace {

const std::size_t packageBytes = benchsmoke::size<std::size_t>(50u << 20, 1u << 20);

std::string makeText(std::size_t n, std::mt19937& random) {
    static const char* const words[] = {"material", "diffuse",  "0.5",   "texture", "base/level/", ".tga",
                                        "{",        "}",        "\n",    "shader",  "normalmap",   "1.0",
                                        "entity",   "position", "angle", "model",   "trigger",     "\t"};
    std::string s;
    s.reserve(n + 16);
    while (s.size() < n) {
        s += words[random() % std::size(words)];
        s += ' ';
    }
    s.resize(n);
    return s;
}

std::string makeImage(std::size_t n, std::mt19937& random) {
    std::string s(n, '\0');
    const std::size_t width = 512 * 3;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t x = (i % width) / 3, y = i / width, c = i % 3;
        const double v = 128 + 60 * std::sin(x * 0.02 + c) + 40 * std::cos(y * 0.03) + (random() % 9);
        s[i] = static_cast<char>(static_cast<int>(v));
    }
    return s;
}

std::string makeNoise(std::size_t n, std::mt19937& random) {
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(random());
    return s;
}

struct Fixture {
    std::string path;
    std::size_t rawBytes = 0;
    std::size_t entries = 0;
    // Every piece as it lies in the package: length and compressed bytes.
    std::vector<std::pair<std::uint32_t, std::string>> pieces;
    // Every entry: its name's length with the zero byte, its size and the
    // number of its pieces.
    struct Entry {
        std::size_t nameBytes;
        std::uint32_t size, pieceCount;
    };
    std::vector<Entry> layout;

    Fixture() {
        path = (std::filesystem::temp_directory_path() /
                ("cindervale-bench-" + std::to_string(::getpid()) + ".cage"))
                   .string();
        std::mt19937 random(7);
        {
            zv::FileWriteStream out(path);
            zv::Archiver writer(&out);
            while (rawBytes < packageBytes) {
                const std::size_t n = 4096 + random() % (3u << 20);
                std::string content;
                switch (entries % 3) {
                case 0:
                    content = makeText(n, random);
                    break;
                case 1:
                    content = makeImage(n, random);
                    break;
                default:
                    content = makeNoise(n, random);
                    break;
                }
                const zv::ByteArray bytes(content.begin(), content.end());
                zv::MemReadStream in(&bytes);
                in.setName("base/file" + std::to_string(entries));
                writer.addFile(in);
                rawBytes += n;
                ++entries;
            }
        }
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            std::abort();
        std::fclose(f);
        std::size_t at = 0;
        auto u32 = [&] {
            std::uint32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            at += 4;
            return v;
        };
        while (at < bytes.size()) {
            const std::size_t nameBytes = std::strlen(reinterpret_cast<const char*>(bytes.data() + at)) + 1;
            at += nameBytes;
            layout.push_back({nameBytes, u32(), 0});
            const std::size_t end = at + u32();
            while (at < end) {
                ++layout.back().pieceCount;
                const std::uint32_t length = u32(), packed = u32();
                pieces.emplace_back(length,
                                    std::string(reinterpret_cast<const char*>(bytes.data() + at), packed));
                at += packed;
            }
        }
    }
    ~Fixture() { std::filesystem::remove(path); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PackageReplay(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        zv::FileReadStream in(f.path);
        zv::Archiver reader(&in);
        std::size_t taken = 0;
        zv::ArchiveStream* entry = nullptr;
        while (reader.takeNext(nullptr, entry)) {
            benchmark::DoNotOptimize(entry->data.get());
            delete entry;
            ++taken;
        }
        if (taken != f.entries)
            state.SkipWithError("the replay lost entries");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.rawBytes));
    state.counters["entries"] = static_cast<double>(f.entries);
    state.counters["package_MB"] = static_cast<double>(std::filesystem::file_size(f.path)) / 1048576.0;
}
BENCHMARK(BM_PackageReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(benchsmoke::minTime<1000>);

void BM_RawUncompress(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<std::uint8_t> out(zv::Archiver::pieceSize);
    for (auto _ : state) {
        for (const auto& [length, packed] : f.pieces) {
            uLongf n = length;
            uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(packed.data()), packed.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.rawBytes));
}
BENCHMARK(BM_RawUncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(benchsmoke::minTime<1000>);

// The same work as the replay in one plain loop on the calling thread: the
// package file read piece by piece, each entry inflated into a buffer
// allocated at its size and freed after.
void BM_RawInflateFromFile(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<std::uint8_t> packed(zv::Archiver::pieceBufferSize);
    char name[4096];
    for (auto _ : state) {
        std::FILE* file = std::fopen(f.path.c_str(), "rb");
        for (const Fixture::Entry& entry : f.layout) {
            std::uint32_t header[2];
            if (std::fread(name, 1, entry.nameBytes, file) != entry.nameBytes ||
                std::fread(header, 4, 2, file) != 2) {
                state.SkipWithError("short read");
                break;
            }
            std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::max<std::uint32_t>(entry.size, 1)]);
            std::uint32_t offset = 0;
            for (std::uint32_t k = 0; k < entry.pieceCount; ++k) {
                std::uint32_t piece[2];
                if (std::fread(piece, 4, 2, file) != 2 || std::fread(packed.data(), 1, piece[1], file) != piece[1])
                    break;
                uLongf n = piece[0];
                uncompress(data.get() + offset, &n, packed.data(), piece[1]);
                offset += static_cast<std::uint32_t>(n);
            }
            benchmark::DoNotOptimize(data.get());
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.rawBytes));
}
BENCHMARK(BM_RawInflateFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(benchsmoke::minTime<1000>);

} // namespace
