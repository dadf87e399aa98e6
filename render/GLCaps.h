#pragma once
// GL driver capabilities: what the OpenGL driver offers, and what class of
// graphics hardware it runs on.
//
// Each answer is worked out on first use from the driver's strings or limits
// and kept for the rest of the run (also across a context change), so the
// questions are cheap enough to ask before every use of an extension. A GL
// context must be current before the first question.
//
// The boot step uses getGLVersionText for the load log and
// getDefaultGraphicsSettings for a fresh preferences file and the
// unsupported-hardware warning; the shader preamble uses getGLVendor.

#include <string>

namespace zv {

// Vendor classes.
constexpr int glVendorAti = 1;
constexpr int glVendorNvidia = 2;
constexpr int glVendorIntel = 3;
constexpr int glVendorOther = 4;

int getGLVendor();

// The quality preset (2 high, 1 medium, 0 low, -1 poor), whether to use
// low-resolution textures, and whether to warn that the hardware is below
// what the game supports.
void getDefaultGraphicsSettings(int& quality, bool& lowResTextures, bool& warn);

// True when text contains any of the fragments (case-sensitive); the list
// ends with a null entry. A null text matches nothing.
bool matchesAnyPattern(const char* text, const char* const* patterns);

// Whether the driver draws on the CPU (Mesa's llvmpipe, softpipe or swrast):
// it then decodes a compressed texture's block for every texel it reads.
bool isSoftwareRasterizer();
// Vendor, renderer and version strings, one per line.
const std::string& getGLVersionText();

// sRGB textures are never used, whatever the driver offers.
bool hasTextureSRGB();
float getMaxTextureAnisotropy();
// The largest texture side the driver takes, in pixels; 0 when it does not
// say (no driver).
int getMaxTextureSize();

// Plain substring searches of the extension string: a longer extension name
// containing the one searched for also answers yes.
bool hasVertexBufferObjects();
bool hasOcclusionQuery();
bool hasGeometryShaders();
bool hasDepthBoundsTest();
bool hasTimerQuery();
// Off-screen render targets; none without a driver (tools read levels
// without a window).
bool hasFrameBufferObjects();
// Also yes for every GL version from 2.0 on.
bool hasNonPowerOfTwoTextures();

// Where the answers come from: the current GL context unless a test gives
// its own strings.
enum class GLString { Vendor, Renderer, Version, Extensions };
class GLDriverInfo {
public:
    virtual ~GLDriverInfo() = default;
    // The string, empty when the driver gives none. Extensions are separated
    // by blanks.
    virtual std::string readString(GLString which) = 0;
    virtual float readMaxTextureAnisotropy() = 0;
    // 0 when unknown.
    virtual int readMaxTextureSize() { return 0; }
};
// Replaces the source of the answers and forgets every kept answer; null
// returns to the current GL context.
void setGLDriverInfo(GLDriverInfo* info);

} // namespace zv
