// Round trips and cut-short copies of the emitter asset and force-field
// collection files.
#include <gtest/gtest.h>

#include "platform/ApexEmitter.h"
#include "platform/ForceFieldKit.h"

namespace {

TEST(ApexFiles, EmitterAssetRoundTripsAndRefusesCutCopies) {
    NxEmitterAssetData data;
    // The second set has an empty name, a zero burst and only a rate, so the round trip also shows
    // that such bare values are accepted.
    data.sets = {{"tinyForce", 12, 3.0f, 0.5f, 0.0f}, {"", 0, 0.0f, 0.0f, 40.0f}};
    std::vector<std::uint8_t> bytes;
    NxWriteEmitterAsset(data, bytes);
    NxMemoryStream stream(bytes);
    NxEmitterAssetData back;
    std::string fault;
    ASSERT_TRUE(NxReadEmitterAsset(stream, back, fault)) << fault;
    ASSERT_EQ(back.sets.size(), 2u);
    EXPECT_EQ(back.sets[0].name, "tinyForce");
    EXPECT_EQ(back.sets[0].spritesPerBurst, 12u);
    EXPECT_EQ(back.sets[1].rate, 40.0f);
    // Tries each proper prefix, from no bytes up to one byte short of the whole. The full length
    // is left out because that copy reads back successfully.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        NxMemoryStream shortStream(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
        EXPECT_FALSE(NxReadEmitterAsset(shortStream, back, fault)) << cut;
    }
    data.sets[0].spritesPerBurst = 100000; // beyond any burst
    NxWriteEmitterAsset(data, bytes);
    NxMemoryStream tooMany(bytes);
    EXPECT_FALSE(NxReadEmitterAsset(tooMany, back, fault));
    EXPECT_EQ(fault, "set values out of range");
}

// Keeps the text of each reported message. It is registered by address below, so it has to stay
// alive until the report is set back to null.
struct Errors : NXU::NXU_errorReport {
    std::vector<std::string> lines;
    void NXU_errorMessage(bool, const char* text) override { lines.push_back(text); }
};

TEST(ApexFiles, CollectionRoundTripsAndRefusesCutCopies) {
    Errors errors;
    NXU::setErrorReport(&errors);
    NxForceFieldDesc field;
    field.pose.t = NxVec3(1, 2, 3);
    field.kernelConstant = NxVec3(0, 5, 0);
    field.extents = NxVec3(0.5f, 0.5f, 0.5f);
    std::vector<std::uint8_t> bytes;
    NXU::writeCollection({field, field}, bytes);
    NXU::NxuPhysicsCollection* collection =
        NXU::loadCollection("c", NXU::FT_BINARY, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_NE(collection, nullptr);
    ASSERT_EQ(NXU::collectionFields(*collection).size(), 2u);
    EXPECT_EQ(NXU::collectionFields(*collection)[1].pose.t, NxVec3(1, 2, 3));
    NXU::releaseCollection(collection);
    // Steps by three bytes from an empty buffer upwards. Each refusal must give null, so there is
    // no collection to release here.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 3)
        EXPECT_EQ(NXU::loadCollection("c", NXU::FT_BINARY, bytes.data(), static_cast<std::uint32_t>(cut)), nullptr);
    EXPECT_FALSE(errors.lines.empty());
    // Samples: the kernel constant inside the box, nothing outside.
    NxForceField* made = NxCreateForceField(nullptr, field);
    // The field is centred on (1, 2, 3) with extents of 0.5. The first point is 0.2 off along x,
    // so it is inside; the second is 4, 3 and 2 off, so it is outside.
    const NxVec3 points[2] = {NxVec3(1.2f, 2, 3), NxVec3(5, 5, 5)};
    NxVec3 forces[2], torques[2];
    made->samplePoints(2, points, forces, torques);
    EXPECT_EQ(forces[0], NxVec3(0, 5, 0));
    EXPECT_EQ(forces[1], NxVec3());
    NxReleaseForceField(*made);
    NXU::setErrorReport(nullptr);
}

} // namespace
