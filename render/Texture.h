#pragma once
// Textures.
//
// So far only the process-wide switches that the preferences file and the
// options menu set: texture compression, mipmapped filtering and the default
// anisotropy of textures made from then on. The texture objects, their
// upload and the cache come with the texture loader.

namespace zv {

class Texture {
public:
    static void setCompressionEnabled(bool enabled) { sCompressionEnabled = enabled; }
    static bool isCompressionEnabled() { return sCompressionEnabled; }
    static void setMipmapsEnabled(bool enabled) { sMipmapsEnabled = enabled; }
    static bool areMipmapsEnabled() { return sMipmapsEnabled; }
    // Clamped to 1 ... 16 (not a number gives 1); applies to textures made afterwards.
    static void setDefaultAnisotropy(float anisotropy) {
        sDefaultAnisotropy = !(anisotropy >= 1.0f) ? 1.0f : anisotropy > 16.0f ? 16.0f : anisotropy;
    }
    static float getDefaultAnisotropy() { return sDefaultAnisotropy; }

private:
    static inline bool sCompressionEnabled = true;
    static inline bool sMipmapsEnabled = true;
    static inline float sDefaultAnisotropy = 1.0f;
};

} // namespace zv
