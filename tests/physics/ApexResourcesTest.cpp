/*
 * Checks how the layer's named resources, file stream and log calls are answered. A request
 * carries a name space and a name: groups, masks and ground materials are answered with plain
 * numbers, while meshes and assets are loaded from files in a temporary folder. Failures show up
 * both as a null answer and as exact text in the error log, which the tests capture. Tests that
 * load assets need the started world of the fixture; the plain lookups run without one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/LogChannel.h"
#include "physics/ApexResources.h"
#include "physics/PhysicsReports.h"
#include "platform/ApexDestructible.h"
#include "tests/physics/ApexFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace zv {
namespace {

using test::LogCapture;

// The handler returns numbers in the pointer's own value, so such an answer must be converted and
// never followed. A number of 0 looks the same as null.
std::uintptr_t number(void* answer) {
    return reinterpret_cast<std::uintptr_t>(answer);
}

TEST(ApexNamedResources, CollisionGroupsByExactName) {
    APEX::UserNamedResourceHandler handler;
    const struct {
        const char* name;
        std::uintptr_t group;
    } rows[] = {
        {"NVX_OBJECT_GROUP", 1},          {"NVX_WIDGET_GROUP", 8},           {"GroundEmitterRaycastGroup", 8},
        {"NVX_THROWN_OBJECT_GROUP", 9},   {"NVX_FOOTSTEP_FF_GROUP", 26},     {"NX_APEX_WIND_FLUTTER_GROUP", 27},
        {"NVX_APEX_SPH_EMITTERS_GROUP", 29},
    };
    for (const auto& row : rows)
        EXPECT_EQ(number(handler.requestResource("NSCollisionGroup", row.name)), row.group) << row.name;

    // Starts only after the known names, so it holds just the failures. It is cleared for each
    // name so that the whole text can be compared.
    LogCapture errors(errorLog);
    // The flutter group is spelt without the V; lower case is another name.
    for (const char* unknown : {"NVX_APEX_WIND_FLUTTER_GROUP", "nvx_object_group"}) {
        errors.clear();
        EXPECT_EQ(handler.requestResource("NSCollisionGroup", unknown), nullptr);
        EXPECT_EQ(errors.text(), std::string("Apex requestResource failed on NSCollisionGroup::") + unknown +
                                     "! enjoy your infinite loop.\n");
    }
}

TEST(ApexNamedResources, MasksAndPhysicalMaterials) {
    APEX::UserNamedResourceHandler handler;
    EXPECT_EQ(number(handler.requestResource("NSCollisionGroupMask", "GroundEmitterRaycastGroup")), 8u);
    EXPECT_EQ(number(handler.requestResource("NSCollisionGroupMask", "GUST_MASK")), 8u);
    // Masks have their own list of names: one that is valid as a group is still refused here.
    EXPECT_EQ(handler.requestResource("NSCollisionGroupMask", "NVX_OBJECT_GROUP"), nullptr);

    LogCapture debug(debugLog);
    // Made after the refused mask above, so that its message does not spoil the check for an empty
    // log at the end.
    LogCapture errors(errorLog);
    // Names are matched with case, so "road" is unknown and gets 666 although "Road" is 0. That 0
    // reads as a null pointer, so a caller cannot take null for failure in this name space.
    const struct {
        const char* name;
        std::uintptr_t index;
    } rows[] = {{"Road", 0}, {"Forest", 1}, {"Field", 2}, {"road", 666}, {"FIELD", 666}, {"", 666}};
    for (const auto& row : rows) {
        debug.clear();
        EXPECT_EQ(number(handler.requestResource("NSPhysicalMaterial", row.name)), row.index) << row.name;
        EXPECT_EQ(debug.text(), std::string("NRP found physical material: '") + row.name + "'\n");
    }
    // An unknown ground material is an answer, not a failure.
    EXPECT_EQ(errors.text(), "");
}

TEST(ApexNamedResources, UnknownNameSpaceIsReported) {
    APEX::UserNamedResourceHandler handler;
    LogCapture errors(errorLog);
    EXPECT_EQ(handler.requestResource("apexmaterials", "x"), nullptr);
    EXPECT_EQ(errors.text(), "unhandled nameSpace 'apexmaterials' in UserNamedResourceHandler\n");
}

struct ApexAssetFiles : test::StartedApex {};

TEST_F(ApexAssetFiles, RenderMeshUnderTheApexFolderDestructibleByItsOwnPath) {
    test::TestFolder folder("apex-resources", true);
    folder.write("base/apex/crates/crate1.arm", test::chunkedMeshBytes("ZVRM", 1));
    folder.write("levels/crate.pda", test::chunkedMeshBytes("ZVDA", 4));
    APEX::UserNamedResourceHandler handler;
    LogCapture errors(errorLog);

    // The folder and extension are put around the name, giving base/apex/crates/crate1.arm. A
    // destructible's name is used as the path just as it stands.
    void* mesh = handler.requestResource("ApexRenderMesh", "crates/crate1");
    ASSERT_NE(mesh, nullptr);
    handler.releaseResource("ApexRenderMesh", "crates/crate1", mesh);

    void* asset = handler.requestResource("DestructibleAsset", "levels/crate.pda");
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(static_cast<NxDestructibleAsset*>(asset)->getChunkCount(), 4u);
    handler.releaseResource("DestructibleAsset", "levels/crate.pda", asset);

    // The folder and extension are only added for render meshes.
    EXPECT_EQ(handler.requestResource("DestructibleAsset", "crate.pda"), nullptr);
    // The extension is added even when the name already has one, so this looks for crate1.arm.arm.
    EXPECT_EQ(handler.requestResource("ApexRenderMesh", "crates/crate1.arm"), nullptr);
    EXPECT_NE(errors.text().find("Apex requestResource failed on DestructibleAsset::crate.pda!"), std::string::npos);
}

TEST_F(ApexAssetFiles, LongNamesAreLookedUpWhole) {
    test::TestFolder folder("apex-long", true);
    // The name has 307 characters. The file on disk matches its first 257 and then ends, so a
    // lookup that shortened the name could wrongly find it.
    std::string longName = "crates/" + std::string(300, 'a');
    folder.write("base/apex/" + longName.substr(0, 7) + std::string(250, 'a') + ".arm",
                 test::chunkedMeshBytes("ZVRM", 1));
    APEX::UserNamedResourceHandler handler;
    LogCapture errors(errorLog);
    // A name past the old 256-character path is neither cut to a file that
    // exists nor written past the end of anything.
    EXPECT_EQ(handler.requestResource("ApexRenderMesh", longName.c_str()), nullptr);
    EXPECT_NE(errors.text().find("ApexRenderMesh::" + longName + "!"), std::string::npos);
}

TEST_F(ApexAssetFiles, BadAssetIsReportedWithItsName) {
    test::TestFolder folder("apex-bad", true);
    std::string bytes = test::chunkedMeshBytes("ZVDA", 2);
    // Five bytes short, so the file opens but its contents cannot be read in full. Two messages
    // follow: the loader's, with the asset's name and a reason, and the handler's general one.
    folder.write("short.pda", bytes.substr(0, bytes.size() - 5));
    APEX::UserNamedResourceHandler handler;
    LogCapture errors(errorLog);
    EXPECT_EQ(handler.requestResource("DestructibleAsset", "short.pda"), nullptr);
    EXPECT_NE(errors.text().find("destructible asset 'short.pda': "), std::string::npos) << errors.text();
    EXPECT_NE(errors.text().find("Apex requestResource failed on DestructibleAsset::short.pda!"), std::string::npos);
}

TEST_F(ApexAssetFiles, ReleasingEmitterAndWindResourcesDoesNothing) {
    test::TestFolder folder("apex-release", true);
    folder.write("impact.iea", test::emitterBytes({"0", "1"}));
    APEX::UserNamedResourceHandler handler;
    void* asset = handler.requestResource("ImpactEmitterAsset", "impact.iea");
    ASSERT_NE(asset, nullptr);
    // The same pointer is passed four times, under four name spaces. None of these calls may free
    // it, or the read below would touch a dead object.
    for (const char* space : {"WindAsset", "ImpactEmitterAsset", "ApexEmitterAsset", "ApexMaterials"})
        handler.releaseResource(space, "impact.iea", asset);
    // Still alive: its sets can be read.
    EXPECT_EQ(static_cast<NxEmitterAsset*>(asset)->getSetIndex("1"), 1);
}

TEST(ApexStreamTest, ReadsLittleEndianAndStoresNothing) {
    test::TestFolder folder("apex-stream", true);
    // Read in order: 1 as a byte, then 2 and 3 as 0x0302, then 4 to 7 as 0x07060504, and the last
    // four as 0x3f800000, which is 1.0f. That uses exactly the eleven bytes.
    const char bytes[] = {1, 2, 3, 4, 5, 6, 7, 0, 0, (char)0x80, 0x3f};
    folder.write("s.bin", std::string(bytes, sizeof bytes));
    ApexStream stream("s.bin");
    ASSERT_TRUE(stream.isOpen());
    EXPECT_EQ(stream.readByte(), 1u);
    EXPECT_EQ(stream.readWord(), 0x0302u);
    EXPECT_EQ(stream.readDword(), 0x07060504u);
    // Stores are ignored and leave the read position alone, so the float after them still comes
    // from the right place.
    stream.storeDword(99).storeBuffer("xyz", 3);
    EXPECT_EQ(stream.readFloat(), 1.0f);
    EXPECT_TRUE(stream.isGood());
    // Reaching the end is not yet an error. Only a read beyond it gives 0 and turns the stream
    // bad.
    EXPECT_EQ(stream.readByte(), 0u);
    EXPECT_FALSE(stream.isGood());
    EXPECT_FALSE(ApexStream("missing.bin").isOpen());
}

TEST(NvxLogTest, ErrorsAssertionsAndPrints) {
    // Codes without a text of their own, here 0, 7 and 200, are still logged, as unknown errors.
    // Code 205 further down is the one that is dropped silently.
    const struct {
        std::uint32_t code;
        const char* text;
    } rows[] = {{1, "invalid parameter: "}, {2, "invalid operation: "}, {3, "out of memory: "},
                {4, "internal error: "},    {107, "assertion failed: "}, {0, "unknown error: "},
                {7, "unknown error: "},     {200, "unknown error: "}};
    LogCapture errors(errorLog);
    for (const auto& row : rows) {
        errors.clear();
        nvxLog.reportError(static_cast<NxErrorCode>(row.code), "bad", "scene.cpp", 12);
        EXPECT_EQ(errors.text(), std::string("Novodex: scene.cpp(12) : ") + row.text + "bad\n\n") << row.code;
    }
    errors.clear();
    nvxLog.reportError(static_cast<NxErrorCode>(205), "chatter", "x.cpp", 1);
    EXPECT_EQ(errors.text(), "");
    // A failed assertion returns 0 and is logged in the same form as error code 107.
    EXPECT_EQ(nvxLog.reportAssertViolation("x > 0", "a.cpp", 3), 0);
    EXPECT_EQ(errors.text(), "Novodex: a.cpp(3) : assertion failed: x > 0\n\n");

    // Plain prints go to the warning log and end in one line break, where errors end in two.
    LogCapture warnings(warningLog);
    nvxLog.print("hello");
    EXPECT_EQ(warnings.text(), "Novodex: hello\n");
}

} // namespace
} // namespace zv
