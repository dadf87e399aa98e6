/*
 * Answers questions about the GL driver from four strings and two limits, each read through a
 * replaceable source on first need and then kept. The vendor string picks a vendor class, and the
 * class picks the tables of renderer-name fragments that yield the default settings. Extension
 * questions search the kept extension string and keep their own yes or no. The derived answers
 * outlive the strings they came from, so a change of source has to clear all of them together.
 */
#include "render/GLCaps.h"

#include "render/GL.h"

#include <cstring>
#include <optional>

namespace zv {

namespace {

class ContextInfo final : public GLDriverInfo {
public:
    std::string readString(GLString which) override {
        const GLubyte* text = nullptr;
        switch (which) {
        case GLString::Vendor:
            text = glGetString(GL_VENDOR);
            break;
        case GLString::Renderer:
            text = glGetString(GL_RENDERER);
            break;
        case GLString::Version:
            text = glGetString(GL_VERSION);
            break;
        case GLString::Extensions:
            text = glGetString(GL_EXTENSIONS);
            if (!text)
                return joinedExtensions();
            break;
        }
        // A std::string must not be built from a null pointer, so a missing answer becomes the
        // empty string.
        return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }

    float readMaxTextureAnisotropy() override {
        // Stays at "no anisotropy" when the driver lacks the limit.
        GLfloat value = 1.0f;
        glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */, &value);
        return value;
    }
    int readMaxTextureSize() override {
        // A failed query leaves the value untouched, so starting from 0 reports the limit as
        // unknown.
        GLint value = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        return value > 0 ? value : 0;
    }

private:
    // Core-profile contexts give no single extension string, only one string
    // per extension.
    static std::string joinedExtensions() {
        // Starting from 0 makes a failed count query end in an empty string instead of a loop over
        // a random count.
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        std::string joined;
        for (GLint i = 0; i < count; ++i) {
            const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
            if (!name)
                continue;
            if (!joined.empty())
                joined += ' ';
            joined += reinterpret_cast<const char*>(name);
        }
        return joined;
    }
};

ContextInfo contextInfo;
// Where all answers are read from. The pointer is never null and owns nothing, so a replacement
// has to live for as long as it is set.
GLDriverInfo* info = &contextInfo;

// Each string is read from the driver once.
struct Strings {
    // An unset slot means not asked yet. A slot holding an empty string is an answer too, and the
    // driver is not asked again.
    std::optional<std::string> vendor, renderer, version, extensions;
};
Strings strings;

// The reference points into the slot and holds until setGLDriverInfo clears the strings.
const std::string& cached(std::optional<std::string>& slot, GLString which) {
    if (!slot)
        slot = info->readString(which);
    return *slot;
}

// 0 means not classified yet, which works because the vendor classes start at 1.
int vendorClass = 0;
std::optional<std::string> versionText;
std::optional<float> maxAnisotropy;
std::optional<int> maxTextureSize;

// These index extensionAnswers, and Count gives its size, so a new entry goes before Count.
enum Extension {
    VertexBuffer,
    OcclusionQuery,
    GeometryShader,
    DepthBounds,
    TimerQuery,
    NonPowerOfTwo,
    FrameBufferObjects,
    Count
};
std::optional<bool> extensionAnswers[Count];

// The answer is kept under the enumerator, not the name. Each enumerator therefore needs one fixed
// name, or a second name would get the first one's answer.
bool hasExtension(Extension which, const char* name) {
    std::optional<bool>& answer = extensionAnswers[which];
    if (!answer)
        answer = cached(strings.extensions, GLString::Extensions).find(name) != std::string::npos;
    return *answer;
}

// Renderer-name fragments of each hardware tier, oldest first.
const char* const atiOldest[] = {"Rage",   "RAGE", "FireGL", "FireMV", "Fire GL", "FIREGL", "FIRE GL", "IGP",
                                 "XPRESS", "7000", "7200",   "7500",   "8500",    "9000",   "9100",    "9200",
                                 "9250",   "9500", "9550",   "9600",   "9650",    nullptr};
const char* const atiOld[] = {"9700", "9800", "X3",   "X550", "X600", "X700", "X800", "X850",
                              "X13",  "X14",  "1150", "2300", "2400", "2600", nullptr};
const char* const atiMiddle[] = {"X16", "2700", "3400", nullptr};
const char* const atiUpper[] = {"X18", "X19", "2800", "2900", "3600", "3650", nullptr};
const char* const atiMobile[] = {"MOBILITY", "Mobility", "Xpress", nullptr};

// The same digits can rank differently for each vendor: 8500 is in the oldest ATI list but in the
// middle list here, so the lists cannot be merged.
const char* const nvidiaOldest[] = {"Riva",     "TNT",  "GeForce256", "GeForce 256", "GeForce2", "GeForce3",
                                    "GeForce4", "TI4",  "Quadro",     "NV17",        "5200",     "5400",
                                    "5500",     "5600", "5700",       "5800",        "5900",     "5950",
                                    "6100",     "6150", "6200",       "6300",        nullptr};
const char* const nvidiaOld[] = {"6600", "6700", "7300", "7400", "6800", "8400", nullptr};
const char* const nvidiaMiddle[] = {"7600", "7800", "7900", "7950", "8500", nullptr};
const char* const nvidiaUpper[] = {"8600", "8700", "9300", "9400", "9500", nullptr};

struct Tier {
    const char* const* patterns;
    int quality;
    bool lowResTextures;
    bool warn;
};
// Tiers are tried from top to bottom. A renderer name with X1600 in it matches nothing in the
// first two lists, then X16 in the third, and gets quality 0 with full textures and no warning.
const Tier atiTiers[] = {{atiOldest, -1, true, true},
                         {atiOld, -1, true, false},
                         {atiMiddle, 0, false, false},
                         {atiUpper, 1, false, false}};
const Tier nvidiaTiers[] = {{nvidiaOldest, -1, true, true},
                            {nvidiaOld, -1, true, false},
                            {nvidiaMiddle, 0, false, false},
                            {nvidiaUpper, 1, false, false}};

// The first matching tier sets all three results. Without a match they keep what the caller put
// in, so the caller must fill them first.
void applyFirstTier(const Tier (&tiers)[4], const char* renderer, int& quality, bool& lowRes, bool& warn) {
    for (const Tier& tier : tiers) {
        if (matchesAnyPattern(renderer, tier.patterns)) {
            quality = tier.quality;
            lowRes = tier.lowResTextures;
            warn = tier.warn;
            return;
        }
    }
}

} // namespace

bool matchesAnyPattern(const char* text, const char* const* patterns) {
    if (!text)
        return false;
    // The loop ends only at the null entry, so a list without one would be read past its end.
    for (; *patterns; ++patterns) {
        if (std::strstr(text, *patterns))
            return true;
    }
    return false;
}

int getGLVendor() {
    if (vendorClass != 0)
        return vendorClass;
    const std::string& vendor = cached(strings.vendor, GLString::Vendor);
    // Case matters here: "NVIDIA Corporation" contains "ati" in small letters, and a search that
    // ignored case would class it as ATI before the NVIDIA test is reached.
    if (vendor.find("ATI") != std::string::npos)
        vendorClass = glVendorAti;
    else if (vendor.find("NVIDIA") != std::string::npos)
        vendorClass = glVendorNvidia;
    else if (vendor.find("INTEL") != std::string::npos || vendor.find("Intel") != std::string::npos)
        vendorClass = glVendorIntel;
    else
        vendorClass = glVendorOther;
    return vendorClass;
}

bool isSoftwareRasterizer() {
    static const char* const softwareRenderers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast",
                                                    nullptr};
    return matchesAnyPattern(cached(strings.renderer, GLString::Renderer).c_str(), softwareRenderers);
}

void getDefaultGraphicsSettings(int& quality, bool& lowResTextures, bool& warn) {
    // These values stand for an ATI or NVIDIA renderer that no tier names, so hardware newer than
    // the tables gets the high preset.
    quality = 2;
    lowResTextures = false;
    warn = false;
    const char* renderer = cached(strings.renderer, GLString::Renderer).c_str();
    switch (getGLVendor()) {
    case glVendorAti:
        applyFirstTier(atiTiers, renderer, quality, lowResTextures, warn);
        // Runs after the tiers and overrides their quality and texture choice, but leaves warn as
        // it is. With both X1600 and Mobility in the name, quality stays 0 and low-resolution
        // textures are switched on.
        if (matchesAnyPattern(renderer, atiMobile)) {
            quality = 0;
            lowResTextures = true;
        }
        break;
    case glVendorNvidia:
        applyFirstTier(nvidiaTiers, renderer, quality, lowResTextures, warn);
        break;
    // Intel, any other vendor and an empty vendor string all end here.
    default:
        quality = -1;
        lowResTextures = true;
        warn = true;
        break;
    }
}

const std::string& getGLVersionText() {
    if (!versionText) {
        versionText = cached(strings.vendor, GLString::Vendor) + "\n" +
                      cached(strings.renderer, GLString::Renderer) + "\n" +
                      cached(strings.version, GLString::Version);
    }
    return *versionText;
}

bool hasTextureSRGB() {
    return false;
}

float getMaxTextureAnisotropy() {
    if (!maxAnisotropy)
        maxAnisotropy = info->readMaxTextureAnisotropy();
    return *maxAnisotropy;
}

int getMaxTextureSize() {
    if (!maxTextureSize)
        maxTextureSize = info->readMaxTextureSize();
    return *maxTextureSize;
}

bool hasVertexBufferObjects() {
    // The names in these questions leave out the GL_ prefix, which a substring search does not
    // need.
    return hasExtension(VertexBuffer, "ARB_vertex_buffer_object");
}
bool hasOcclusionQuery() {
    return hasExtension(OcclusionQuery, "ARB_occlusion_query");
}
bool hasGeometryShaders() {
    return hasExtension(GeometryShader, "EXT_geometry_shader4");
}
bool hasDepthBoundsTest() {
    return hasExtension(DepthBounds, "EXT_depth_bounds_test");
}
bool hasTimerQuery() {
    return hasExtension(TimerQuery, "EXT_timer_query");
}
bool hasFrameBufferObjects() {
    return hasExtension(FrameBufferObjects, "EXT_framebuffer_object");
}

bool hasNonPowerOfTwoTextures() {
    std::optional<bool>& answer = extensionAnswers[NonPowerOfTwo];
    if (!answer) {
        const std::string& version = cached(strings.version, GLString::Version);
        // Only the first character is compared: "2.1" passes at once, while "1.5" goes on to the
        // extension search.
        answer = (!version.empty() && version[0] > '1') ||
                 cached(strings.extensions, GLString::Extensions).find("ARB_texture_non_power_of_two") !=
                     std::string::npos;
    }
    return *answer;
}

// Every kept answer has to be reset here, including any added later, or it would go on describing
// the former source. References handed out earlier by getGLVersionText end with the reset.
void setGLDriverInfo(GLDriverInfo* replacement) {
    info = replacement ? replacement : &contextInfo;
    strings = Strings();
    vendorClass = 0;
    versionText.reset();
    maxAnisotropy.reset();
    maxTextureSize.reset();
    for (std::optional<bool>& answer : extensionAnswers)
        answer.reset();
}

} // namespace zv
