/*
 * Checks how zv turns a driver's strings into a vendor class, default graphics settings and yes or
 * no answers about extensions. A fake driver supplies the strings and counts each read; the
 * fixture installs it through setGLDriverInfo and withdraws it after each test. Answers are kept
 * once read, so a test that wants other strings must install the driver again instead of editing
 * it in place. matchesAnyPattern is tested on its own, without a driver.
 */
#include "render/GLCaps.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Driver strings given by the test; counts how often each is read.
struct GivenDriver : zv::GLDriverInfo {
    std::string vendor, renderer, version, extensions;
    float anisotropy = 8.0f;
    // A fresh driver starts with an empty map, and operator[] gives 0 for a string that was not
    // asked for, so tests can compare counts without looking the key up first.
    std::map<zv::GLString, int> reads;
    int anisotropyReads = 0;

    std::string readString(zv::GLString which) override {
        ++reads[which];
        switch (which) {
        case zv::GLString::Vendor:
            return vendor;
        case zv::GLString::Renderer:
            return renderer;
        case zv::GLString::Version:
            return version;
        case zv::GLString::Extensions:
            return extensions;
        }
        // The switch returns for the four named strings; this covers an enum value outside them,
        // for which the function would otherwise end without a result.
        return {};
    }
    float readMaxTextureAnisotropy() override {
        ++anisotropyReads;
        return anisotropy;
    }
};

class GLCapsTest : public testing::Test {
protected:
    void use(const std::string& vendor, const std::string& renderer = "", const std::string& version = "",
             const std::string& extensions = "") {
        // Assigning a new object clears the strings and counts left by an earlier call. The
        // address installed below is the same each time, so setGLDriverInfo has to forget its kept
        // answers even when the pointer does not change; the loops over cases rely on that.
        driver = GivenDriver();
        driver.vendor = vendor;
        driver.renderer = renderer;
        driver.version = version;
        driver.extensions = extensions;
        zv::setGLDriverInfo(&driver);
    }
    // The driver is a member and dies with the fixture, so the pointer to it must be withdrawn
    // first.
    void TearDown() override { zv::setGLDriverInfo(nullptr); }
    GivenDriver driver;
};

TEST_F(GLCapsTest, VendorClass) {
    // 1 stands for ATI, 2 for NVIDIA, 3 for Intel in two spellings and 4 for the rest. Case
    // matters here: "Corporation" contains "ati", so a search that ignored case would class
    // "NVIDIA Corporation" as 1.
    const std::pair<const char*, int> cases[] = {
        {"ATI Technologies Inc.", 1},
        {"NVIDIA Corporation", 2},
        {"Intel Open Source Technology Center", 3},
        {"INTEL", 3},
        {"Mesa/X.org", 4},
        {"Advanced Micro Devices, Inc.", 4},
        {"intel", 4},          // the search is case-sensitive
        {"NVIDIA and ATI", 1}, // ATI is asked first
        {"", 4},
    };
    for (const auto& [vendor, expected] : cases) {
        use(vendor);
        EXPECT_EQ(zv::getGLVendor(), expected) << vendor;
    }
}

TEST_F(GLCapsTest, DefaultGraphicsSettings) {
    struct Case {
        const char* vendor;
        const char* renderer;
        int quality;
        bool lowRes, warn;
    };
    // A desktop 9600 expects quality -1 but its mobile form expects 0, so the mobile rule sets the
    // quality outright and can raise it as well as lower it.
    const Case cases[] = {
        {"ATI Technologies Inc.", "ATI Radeon X1950 Pro", 1, false, false}, // "X19"
        {"ATI Technologies Inc.", "ATI Radeon X1300", -1, true, false},     // "X13"
        {"ATI Technologies Inc.", "RADEON 9600 XT", -1, true, true},
        {"ATI Technologies Inc.", "Radeon X1600", 0, false, false},
        {"ATI Technologies Inc.", "Radeon HD 5870", 2, false, false},
        // Two lists match: the one asked first decides.
        {"ATI Technologies Inc.", "Radeon 9700 X1950", -1, true, false},
        // Mobile parts drop to quality 0 with low-resolution textures and
        // keep their list's warning.
        {"ATI Technologies Inc.", "ATI MOBILITY RADEON 9600", 0, true, true},
        {"ATI Technologies Inc.", "Mobility Radeon HD 5870", 0, true, false},
        {"ATI Technologies Inc.", "Radeon Xpress 1150", 0, true, false},
        {"NVIDIA Corporation", "Quadro FX 5600", -1, true, true},
        {"NVIDIA Corporation", "Quadro RTX 8000", -1, true, true},
        {"NVIDIA Corporation", "GeForce 6800 Ultra", -1, true, false},
        {"NVIDIA Corporation", "GeForce 7600 GS", 0, false, false},
        {"NVIDIA Corporation", "GeForce 8600 GT", 1, false, false},
        {"NVIDIA Corporation", "GeForce GTX 1080", 2, false, false},
        {"NVIDIA Corporation", "GeForce Go 7900 Mobility", 0, false, false}, // no mobile rule
        {"Intel", "Mesa Intel(R) UHD Graphics 620", -1, true, true},
        {"Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        use(c.vendor, c.renderer);
        // The outputs begin at values that differ from the expected ones, so a setting the call
        // leaves unwritten fails the check.
        int quality = 99;
        bool lowRes = !c.lowRes, warn = !c.warn;
        zv::getDefaultGraphicsSettings(quality, lowRes, warn);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(lowRes, c.lowRes);
        EXPECT_EQ(warn, c.warn);
    }
}

// The CPU's renderers are told apart from hardware by their renderer names.
TEST_F(GLCapsTest, SoftwareRasterizerByRendererName) {
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI Intel(R) Software Rasterizer", true},
        {"swrast", true},
        {"Mesa Intel(R) UHD Graphics 620", false},
        {"GeForce 8600 GTS/PCI/SSE2", false},
        {"LLVMPIPE", false}, // the search is case-sensitive
        {"", false},
    };
    for (const auto& [renderer, software] : cases) {
        SCOPED_TRACE(renderer);
        // The vendor is the same for all rows, so only the renderer name can make the answers
        // differ.
        use("Mesa/X.org", renderer);
        EXPECT_EQ(zv::isSoftwareRasterizer(), software);
    }
}

TEST(GLCapsPatternTest, MatchesAnyFragment) {
    // A null pointer ends a pattern list, so a list holding nothing else matches no text. "Radeon
    // X1300" matches through "X13", and "9600" shows that a fragment may be the entire text.
    const char* const list[] = {"X13", "9600", nullptr};
    const char* const empty[] = {nullptr};
    EXPECT_TRUE(zv::matchesAnyPattern("Radeon X1300", list));
    EXPECT_TRUE(zv::matchesAnyPattern("9600", list));
    EXPECT_FALSE(zv::matchesAnyPattern("radeon x1300", list));
    EXPECT_FALSE(zv::matchesAnyPattern("", list));
    EXPECT_FALSE(zv::matchesAnyPattern(nullptr, list));
    EXPECT_FALSE(zv::matchesAnyPattern("anything", empty));
}

TEST_F(GLCapsTest, ExtensionQuestions) {
    use("V", "R", "1.5 Vendor",
        "GL_ARB_vertex_buffer_object GL_EXT_timer_query_extended GL_EXT_texture_sRGB");
    EXPECT_TRUE(zv::hasVertexBufferObjects());
    EXPECT_TRUE(zv::hasTimerQuery()); // a longer name also answers yes
    EXPECT_FALSE(zv::hasOcclusionQuery());
    EXPECT_FALSE(zv::hasGeometryShaders());
    EXPECT_FALSE(zv::hasDepthBoundsTest());
    EXPECT_FALSE(zv::hasNonPowerOfTwoTextures());
    EXPECT_FALSE(zv::hasTextureSRGB()); // never, whatever the driver offers

    struct Case {
        const char* version;
        const char* extensions;
        bool npot;
    };
    // From version 2.0 on the answer is yes without any extension; for 1.5 the extension string
    // decides, and two empty strings give no.
    const Case cases[] = {
        {"2.1 Mesa", "", true},
        {"3.3", "", true},
        {"1.5", "GL_ARB_texture_non_power_of_two", true},
        {"1.5", "GL_ARB_vertex_buffer_object", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        use("V", "R", c.version, c.extensions);
        EXPECT_EQ(zv::hasNonPowerOfTwoTextures(), c.npot) << c.version;
    }
    // From 2.0 on the extension string is not even read.
    use("V", "R", "2.0", "");
    // use() has just reset the counts, so the zero expected below belongs to this one call.
    zv::hasNonPowerOfTwoTextures();
    EXPECT_EQ(driver.reads[zv::GLString::Extensions], 0);
}

TEST_F(GLCapsTest, EveryAnswerIsReadOnce) {
    use("NVIDIA Corporation", "GeForce 8600 GT", "2.1.2", "GL_ARB_occlusion_query");
    EXPECT_EQ(zv::getGLVersionText(), "NVIDIA Corporation\nGeForce 8600 GT\n2.1.2");
    // The second round repeats the questions, and some of them share a string: the vendor is
    // needed for both the class and the version text. The counts after the loop must still be 1.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(zv::getGLVendor(), 2);
        int q;
        bool l, w;
        zv::getDefaultGraphicsSettings(q, l, w);
        EXPECT_TRUE(zv::hasOcclusionQuery());
        EXPECT_FALSE(zv::hasGeometryShaders());
        EXPECT_TRUE(zv::hasNonPowerOfTwoTextures());
        EXPECT_EQ(zv::getMaxTextureAnisotropy(), 8.0f);
        zv::getGLVersionText();
    }
    driver.vendor = "ATI"; // a later change of driver is not seen
    EXPECT_EQ(zv::getGLVendor(), 2);
    for (auto which :
         {zv::GLString::Vendor, zv::GLString::Renderer, zv::GLString::Version, zv::GLString::Extensions})
        EXPECT_EQ(driver.reads[which], 1);
    EXPECT_EQ(driver.anisotropyReads, 1);
}

} // namespace
