// Writes the textures of the default and sample materials under
// data/base/texturelib/ and of the material tests under tests/data/materials/:
// small uncompressed true-colour TGA images drawn from simple patterns.
//
//     material_fixtures <data/base/texturelib folder> <tests/data/materials folder>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Pixel {
    std::uint8_t r, g, b, a;
};

// Rows bottom to top, as the TGA header below (origin lower left) says.
bool writeTGA(const std::string& path, int width, int height, bool alpha,
              const std::function<Pixel(int, int)>& pixel) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const std::uint8_t header[18] = {0,
                                     0,
                                     2,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(width & 0xFF),
                                     static_cast<std::uint8_t>(width >> 8),
                                     static_cast<std::uint8_t>(height & 0xFF),
                                     static_cast<std::uint8_t>(height >> 8),
                                     static_cast<std::uint8_t>(alpha ? 32 : 24),
                                     static_cast<std::uint8_t>(alpha ? 8 : 0)};
    std::vector<std::uint8_t> bytes(header, header + 18);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel p = pixel(x, y);
            bytes.push_back(p.b);
            bytes.push_back(p.g);
            bytes.push_back(p.r);
            if (alpha)
                bytes.push_back(p.a);
        }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}

// A tangent-space normal as a normal-map texel.
Pixel normalTexel(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    return {toByte(x / length * 0.5f + 0.5f), toByte(y / length * 0.5f + 0.5f),
            toByte(z / length * 0.5f + 0.5f), 255};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: material_fixtures <texturelib folder> <test materials folder>\n");
        return 2;
    }
    const std::string lib = argv[1];
    const std::string tests = argv[2];
    bool ok = true;

    // Defaults: a grey checker that shows texture coordinates, and a flat
    // normal map.
    ok &= writeTGA(lib + "/default.tga", 64, 64, false, [](int x, int y) {
        const bool light = ((x / 8) + (y / 8)) % 2 == 0;
        const std::uint8_t v = light ? 160 : 96;
        return Pixel{v, v, v, 255};
    });
    ok &= writeTGA(lib + "/default_normal.tga", 4, 4, false,
                   [](int, int) { return normalTexel(0.0f, 0.0f, 1.0f); });

    // Sample crate: planks with dark seams, bevelled at the seams in the
    // normal map; the specular mask dulls the seams.
    ok &= writeTGA(lib + "/samples/crate.tga", 64, 64, false, [](int x, int y) {
        const bool seam = y % 16 < 2 || x < 2 || x > 61;
        const float grain =
            0.85f + 0.15f * std::sin(static_cast<float>(x) * 0.7f + static_cast<float>(y / 16));
        return seam ? Pixel{60, 40, 20, 255}
                    : Pixel{toByte(0.62f * grain), toByte(0.44f * grain), toByte(0.24f * grain), 255};
    });
    ok &= writeTGA(lib + "/samples/crate_normal.tga", 64, 64, false, [](int, int y) {
        const int row = y % 16;
        return row == 0   ? normalTexel(0.0f, 0.6f, 1.0f)
               : row == 1 ? normalTexel(0.0f, -0.6f, 1.0f)
                          : normalTexel(0.0f, 0.0f, 1.0f);
    });
    ok &= writeTGA(lib + "/samples/crate_specular.tga", 64, 64, false, [](int, int y) {
        const std::uint8_t v = y % 16 < 2 ? 20 : 110;
        return Pixel{v, v, v, 255};
    });
    // Brushed metal and its specular mask; tinted glass with alpha.
    ok &= writeTGA(lib + "/samples/metal.tga", 64, 64, false, [](int x, int y) {
        const std::uint8_t v = static_cast<std::uint8_t>(140 + ((x * 7 + y * 3) % 23));
        return Pixel{v, v, static_cast<std::uint8_t>(v + 10), 255};
    });
    ok &= writeTGA(lib + "/samples/metal_specular.tga", 64, 64, false, [](int x, int) {
        const std::uint8_t v = static_cast<std::uint8_t>(180 + (x % 5) * 15);
        return Pixel{v, v, v, 255};
    });
    ok &= writeTGA(lib + "/samples/glass.tga", 16, 16, true, [](int, int) {
        return Pixel{170, 200, 220, 90};
    });

    // Tests: one flat colour whose lit value is easy to predict, and a
    // texture split into a red left and a green right half.
    ok &= writeTGA(tests + "/orange.tga", 8, 8, false, [](int, int) { return Pixel{200, 120, 40, 255}; });
    ok &= writeTGA(tests + "/halves.tga", 8, 8, false, [](int x, int) {
        return x < 4 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255};
    });
    ok &= writeTGA(tests + "/flat_normal.tga", 4, 4, false,
                   [](int, int) { return normalTexel(0.0f, 0.0f, 1.0f); });
    ok &= writeTGA(tests + "/grey.tga", 4, 4, false, [](int, int) { return Pixel{128, 128, 128, 255}; });

    if (!ok)
        std::fprintf(stderr, "material_fixtures: could not write every image\n");
    return ok ? 0 : 1;
}
