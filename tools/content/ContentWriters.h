#pragma once
// The content builder's shared writers: every builder of tools/content/
// reports each file it cannot write here, makes its folders, and draws its
// pictures and sounds through the engine's own image and WAV writers.
//
// Paths are relative to the game's folder ("base/..."): the builders run with
// the folder that holds base/ as the current directory. Units are metres, y is
// up.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace content {

inline constexpr float pi = 3.14159265f;

// Files that could not be written; the builder fails when any could not.
extern int failures;

// Counts and names a file that could not be written.
void report(bool ok, const std::string& path);
void makeFolder(const std::string& path);
// Makes the folder a file goes into.
void makeParent(const std::string& path);

// ---- Patterns

float clamp01(float v);
float mix(float a, float b, float t);
// The smooth step from 0 to 1 as x goes from 0 to 1, clamped outside.
float smoothStep(float x);
// Lattice value noise, tiling with the period given (in lattice cells).
float latticeValue(int x, int y, int period, std::uint32_t seed);
float valueNoise(float x, float y, int period, std::uint32_t seed);
// Octaves of value noise over the unit square (u, v in 0 ... 1), tiling.
float fractalNoise(float u, float v, int baseCells, int octaves, std::uint32_t seed);

struct Colour {
    float r, g, b, a = 1.0f;
};

// A sprite added to the picture (a system's BlendAdd: the source times one
// plus the picture) shows its whole square unless its clear parts are black:
// its colour is written multiplied by its alpha, so that it fades out where
// the alpha does.
inline Colour additiveSprite(const Colour& c) {
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

// Writes an 8-bit image; the pattern is asked for u, v in 0 ... 1 with v up.
bool writeImage(const std::string& path, int width, int height, bool alpha,
                const std::function<Colour(float u, float v)>& pattern);
// A tangent-space normal map from a tiling height pattern.
bool writeNormalMap(const std::string& path, int size, float strength,
                    const std::function<float(float, float)>& height);

// ---- Sounds: 16-bit mono WAV files at 22050 Hz

inline constexpr std::uint32_t soundRate = 22050;

bool writeSound(const std::string& path, float seconds, const std::function<float(float t)>& wave);
// One channel of 22050 Hz samples as Ogg Vorbis where the builder has the
// encoder; without it, the WAV file of the same name (".wav" for ".ogg"),
// which the game's sound loader takes when the Ogg file is missing.
bool writeOggSound(const std::string& path, float seconds, const std::function<float(float t)>& wave);
// The samples as a WAV file; a comment, when given, follows them in an INFO
// list.
std::vector<std::uint8_t> wavBytes(const std::vector<std::int16_t>& values, const std::string& comment = {});
bool writeSamples(const std::string& path, const std::vector<std::int16_t>& values, const std::string& comment = {});
// Noise from -1 to 1 changing rate times a second.
float noiseAt(float t, float rate);

// Writes the bytes as they are (and the folders they go into).
void writeBinary(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Writes a text file as it stands, making its folder first; a particle
// system (.part) or list (.pfx), built in metres, is written in world units.
void writeText(const std::string& path, const std::string& text);

} // namespace content
