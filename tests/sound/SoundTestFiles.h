#pragma once
// WAV images built in memory and a scratch folder for the sound tests.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace zv::test {

using SoundBytes = std::vector<std::uint8_t>;

inline void put16(SoundBytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(SoundBytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void putTag(SoundBytes& b, const char* tag) {
    // Byte by byte: GCC 12 misreads a ranged insert here as an overflow.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(tag[i]));
}

struct WavSpec {
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    int formatTag = 1;
    int blockAlign = -1; // -1: channels x bits / 8
};

// The format chunk: tag, size 16 and the 16 bytes of fields.
inline SoundBytes formatChunk(const WavSpec& s) {
    SoundBytes b;
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, static_cast<std::uint32_t>(s.formatTag));
    put16(b, static_cast<std::uint32_t>(s.channels));
    put32(b, static_cast<std::uint32_t>(s.rate));
    const int align = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
    // Bytes per second, wrapping as the 32-bit field does at the fastest
    // rates.
    put32(b, static_cast<std::uint32_t>(s.rate) * static_cast<std::uint32_t>(align));
    put16(b, static_cast<std::uint32_t>(align));
    put16(b, static_cast<std::uint32_t>(s.bits));
    return b;
}

inline SoundBytes dataChunk(const SoundBytes& samples, std::uint32_t declaredSize) {
    SoundBytes b;
    putTag(b, "data");
    put32(b, declaredSize);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

// RIFF header then the chunks, with the correct RIFF size.
inline SoundBytes riff(const std::vector<SoundBytes>& chunks) {
    SoundBytes body;
    for (const SoundBytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    SoundBytes b;
    putTag(b, "RIFF");
    put32(b, static_cast<std::uint32_t>(body.size() + 4));
    putTag(b, "WAVE");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline SoundBytes samples16(const std::vector<int>& values) {
    SoundBytes b;
    for (int v : values)
        put16(b, static_cast<std::uint32_t>(static_cast<std::uint16_t>(v)));
    return b;
}

// A plain WAV: format chunk then data chunk.
inline SoundBytes makeWav(const WavSpec& spec, const SoundBytes& samples) {
    return riff({formatChunk(spec), dataChunk(samples, static_cast<std::uint32_t>(samples.size()))});
}

inline SoundBytes makeWav16(const std::vector<int>& values, int rate = 22050, int channels = 1) {
    WavSpec spec;
    spec.rate = rate;
    spec.channels = channels;
    return makeWav(spec, samples16(values));
}

// A tone of n values (all channels together) at amplitude a: alternating +a, -a.
inline std::vector<int> tone(std::size_t n, int a) {
    std::vector<int> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = (i % 2) ? -a : a;
    return v;
}

// A folder of its own under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        static int counter = 0;
        mPath = std::filesystem::temp_directory_path() /
                ("cindervale_sound_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(mPath);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    std::string path(const std::string& name) const { return (mPath / name).string(); }
    std::string write(const std::string& name, const SoundBytes& bytes) const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string copy(const std::string& from, const std::string& name) const {
        const std::string p = path(name);
        std::filesystem::copy_file(from, p, std::filesystem::copy_options::overwrite_existing);
        return p;
    }
    static SoundBytes read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return SoundBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path mPath;
};

} // namespace zv::test
