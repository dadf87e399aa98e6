// Underbrush in the running game: the ridge's level load makes its three
// underbrush objects, whose fields join the level's list; the ferns stand on
// the ground the level's rooms give, the infinite field has placed its
// window of cells around the player, the grid field took its impostor
// pictures and cards (and drew its cards' program once, before any patch
// shows as cards), and the frame decides the detail of the patches near
// the player. The main pass draws them: the same frame with
// "render.underbrush" off looks different.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "character/Player.h"
#include "nature/UnderBrushObject.h"
#include "physics/Raycast.h"
#include "render/GL.h"
#include "render/ImageResource.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/PictureCheck.h"
#include "world/Level.h"

namespace underbrushruntest {

namespace fs = std::filesystem;

namespace {

constexpr int checkFrame = 60;

struct Seen {
    int frames = 0;
    std::size_t fields = 0;
    std::size_t objects = 0;
    std::uint32_t fernsShown = 0;
    std::uint32_t fernsOnGround = 0;
    bool meadowAroundPlayer = false;
    std::uint32_t meadowPlaced = 0;
    bool gridPictures = false;
    double gridPictureClear = 0.0; // share of the picture's texels left see-through
    std::uint32_t gridCards = 0;
    // Fields with pictures whose cards' program has not drawn yet.
    std::uint32_t cardsNotDrawn = 0;
    bool anyNear = false;
    double pictureDifference = 0.0;
};
Seen seen;

// The share of a picture's texels whose alpha is below one half, read back
// from the card as the impostor pass samples it.
double clearShare(zv::Texture& picture) {
    const zv::Ref<zv::ImageResource> image = picture.contextDownload(GL_RGBA, 2, 0);
    if (image.isNull() || image->getComponentCount() != 4 || image->getBytesPerComponent() != 1)
        return 0.0;
    const std::size_t texels = static_cast<std::size_t>(image->getWidth()) * image->getHeight();
    std::size_t clear = 0;
    for (std::size_t i = 0; i < texels; ++i)
        clear += image->getData()[i * 4 + 3] < 128 ? 1 : 0;
    return texels ? static_cast<double>(clear) / static_cast<double>(texels) : 0.0;
}

bool onGround(const zv::UnderbrushInstance& plant) {
    NxRaycastHit hit;
    const zv::Ray down(zv::Vector4(plant.x, plant.y + 50.0f, plant.z, 1.0f), zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    return zv::raycastClosestShape(hit, down, 8u, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES) &&
           std::fabs(hit.worldImpact.y - plant.y) < 0.01f;
}

void look(zv::Level& level) {
    seen.fields = level.underbrush.size();
    for (std::uint32_t i = 0; i < level.allObjects.count; ++i) {
        const auto* object = dynamic_cast<const zv::UnderBrushObject*>(level.allObjects[i].get());
        if (!object || object->getField().isNull())
            continue;
        ++seen.objects;
        const zv::Underbrush& field = *object->getField();
        if (object->getName() == "ferns") {
            for (const zv::Ref<zv::UnderbrushPatch>& patch : field.patches)
                for (std::uint32_t k = 0; k < patch->count; ++k)
                    if (!patch->tags[k].hidden) {
                        ++seen.fernsShown;
                        seen.fernsOnGround += onGround(patch->instances[k]) ? 1 : 0;
                    }
        } else if (object->getName() == "meadow") {
            const zv::Vector4 at = zv::Player::current()->getPosition();
            seen.meadowAroundPlayer = field.cellX == static_cast<std::int32_t>(std::floor(at.x / field.cellSize)) &&
                                      field.cellZ == static_cast<std::int32_t>(std::floor(at.z / field.cellSize));
            for (const zv::Ref<zv::UnderbrushPatch>& patch : field.patches)
                seen.meadowPlaced += patch.isValid() ? 1 : 0;
        } else if (object->getName() == "bushes") {
            seen.gridPictures = field.impostorDiffuse.isValid() && field.impostorNormal.isValid();
            if (seen.gridPictures)
                seen.gridPictureClear = clearShare(*field.impostorDiffuse);
            for (const zv::Ref<zv::UnderbrushPatch>& patch : field.patches)
                seen.gridCards += patch->cardVertexCount / 4;
        }
        seen.anyNear = seen.anyNear || field.anyNearVisible;
        if (field.impostorDiffuse.isValid() && !field.cardsDrawn)
            ++seen.cardsNotDrawn;
    }
}

class UnderbrushGameState : public zv::GameState {
public:
    void render() override {
        if (++seen.frames != checkFrame) {
            zv::GameState::render();
            return;
        }
        if (zv::Level* level = zv::currentLevelPointer(); level && zv::Player::current())
            look(*level);
        zv::GameState::render();
        const std::vector<std::uint8_t> with = zv::test::readFrame().rgb;
        zv::renderOptions.underbrush = false;
        zv::GameState::render();
        const std::vector<std::uint8_t> without = zv::test::readFrame().rgb;
        zv::renderOptions.underbrush = true;
        double sum = 0.0;
        for (std::size_t i = 0; i < with.size(); ++i)
            sum += std::abs(int(with[i]) - int(without[i]));
        seen.pictureDifference = with.empty() ? 0.0 : sum / double(with.size());
        zv::test::quit();
    }
};

TEST(UnderbrushRunTest, TheRidgeLoadsItsFieldsAndDrawsThemOnTheGround) {
    zv::test::HeadlessGame game("underbrushrun", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/ridge/ridge.hab"));
    game.replaceState("GameState", [] { return std::make_unique<UnderbrushGameState>(); });
    seen = Seen();
    EXPECT_EQ(game.run({"base/level/demo/ridge/ridge.hab"}), 0);
    ASSERT_EQ(seen.frames, checkFrame);
    EXPECT_EQ(seen.objects, 3u);
    EXPECT_EQ(seen.fields, 3u) << "every loaded field is in the level's list";
    EXPECT_GT(seen.fernsShown, 10u);
    EXPECT_EQ(seen.fernsOnGround, seen.fernsShown) << "every fern the mask keeps stands on the ground";
    EXPECT_TRUE(seen.meadowAroundPlayer) << "the infinite field's window is around the player";
    EXPECT_EQ(seen.meadowPlaced, 25u);
    EXPECT_TRUE(seen.gridPictures) << "the grid field has no impostor pictures";
    // A bush's picture is a round crown on a see-through card: a picture
    // opaque all over draws the far bushes as one solid green wall.
    EXPECT_GT(seen.gridPictureClear, 0.15) << "the impostor picture lost its cut-out";
    EXPECT_LT(seen.gridPictureClear, 0.95) << "the impostor picture is empty";
    EXPECT_GT(seen.gridCards, 0u);
    EXPECT_EQ(seen.cardsNotDrawn, 0u) << "a field with pictures has not yet drawn its cards' program";
    EXPECT_TRUE(seen.anyNear);
    EXPECT_GT(seen.pictureDifference, 0.5) << "the frame looks the same without underbrush";
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

} // namespace

} // namespace underbrushruntest
