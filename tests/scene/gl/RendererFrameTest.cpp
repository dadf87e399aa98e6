// Whole frames through the renderer, read back from the frame buffer: a cube
// lit by a dynamic light, the option defines, a minimised window.

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "core/Random.h"
#include "render/Environment.h"
#include "render/Illumination.h"
#include "render/IlluminationEnvironment.h"
#include "render/LightGroup.h"
#include "render/ImageResource.h"
#include "render/Light.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "tests/scene/gl/RendererFixture.h"
#include "tests/scene/gl/SceneFixtures.h"
#include "tests/support/FirstDraw.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::Ref;
using zv::Renderer;
using zv::test::readPixel;
using zv::test::Rgb;

class RendererFrameTest : public zv::test::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        material = Ref<zv::Material>(new zv::Material);
        ASSERT_TRUE(material->parse("PhongLight { DiffuseMap " + std::string(CINDERVALE_TEST_DATA) +
                                        "/materials/orange.tga }",
                                    "cube.mat"));
        cube = zv::test::makeCube(material);
        instance = zv::MeshInstance::create(cube, {});
        // Turned 45 degrees about y: two faces look towards the camera.
        instance->world.setIdentity();
        instance->world.rotate(45.0f, 0, 1, 0);
        light = Ref<zv::Light>(new zv::Light);
        light->setPosition(zv::Vector4(0, 0, 3, 1));
        light->setRadius(20.0f);
        set.meshes.append(instance.get());
        // The material-sorted chunks, as sorting the set makes them.
        set.meshChunks.push_back({instance.get(), &cube->chunk(0)});
        set.lights.append(light);
        renderer.visibleSet = &set;
        renderer.init();
        zv::test::placeCamera(4.0f);
    }
    void TearDown() override {
        set.clear();
        instance.release();
        cube.release();
        material.release();
        RendererFixture::TearDown();
    }

    // The visible set holds only an instance of the mesh, placed at the
    // origin unturned.
    Ref<zv::MeshInstance> showOnly(const Ref<zv::Mesh>& mesh) {
        Ref<zv::MeshInstance> shown = zv::MeshInstance::create(mesh, {});
        shown->world.setIdentity();
        set.meshes.clear();
        set.meshChunks.clear();
        set.meshes.append(shown.get());
        set.meshChunks.push_back({shown.get(), &mesh->chunk(0)});
        return shown;
    }

    // The 64-pixel frame without post effects, drawn whole (one pass a
    // light, every object) or trimmed as the game draws it.
    std::vector<std::uint8_t> readFrame(bool fullPasses) {
        zv::RenderOptions options;
        options.post = false;
        options.fullPasses = fullPasses;
        renderer.render(options);
        glFinish();
        std::vector<std::uint8_t> pixels(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The first `count` of five lights of different colours along a face's
    // middle row, each reaching about half of it, as the set's lights.
    static constexpr float rowPlaces[5][2] = {{-1.4f, 0.0f}, {1.2f, 0.3f}, {0.0f, -1.0f}, {-0.5f, 1.1f}, {0.7f, -0.2f}};
    void placeRowLights(int count) {
        static const float colours[5][3] = {
            {1, 0.2f, 0.2f}, {0.2f, 0.3f, 1}, {0.3f, 1, 0.3f}, {1, 1, 1}, {0.8f, 0.5f, 0.1f}};
        set.lights.clear();
        for (int i = 0; i < count; ++i) {
            Ref<zv::Light> l(new zv::Light);
            l->setPosition(zv::Vector4(rowPlaces[i][0], rowPlaces[i][1], 2.6f, 1.0f));
            l->setRadius(2.2f);
            l->setColor(colours[i][0], colours[i][1], colours[i][2]);
            set.lights.append(l);
        }
    }

    // How a frame differs from the full frame: the worst channel, the mean
    // over the channels, and how many of the full frame's channels are lit.
    struct FrameDifference {
        int worst = 0;
        double mean = 0.0;
        long lit = 0;
    };
    static FrameDifference differenceFrom(const std::vector<std::uint8_t>& full,
                                          const std::vector<std::uint8_t>& other) {
        FrameDifference out;
        long total = 0;
        for (std::size_t i = 0; i < full.size(); i += 4)
            for (std::size_t c = 0; c < 3; ++c) {
                const int d = std::abs(int(full[i + c]) - int(other[i + c]));
                out.worst = std::max(out.worst, d);
                total += d;
                out.lit += full[i + c] > 20 ? 1 : 0;
            }
        out.mean = double(total) / double(full.size() / 4 * 3);
        return out;
    }

    Ref<zv::Material> material;
    Ref<zv::Mesh> cube;
    Ref<zv::MeshInstance> instance;
    Ref<zv::Light> light;
    zv::VisibleSet set;
    Renderer renderer;
};

TEST_F(RendererFrameTest, LitCubeShowsInTheCentreWithAndWithoutPostEffects) {
    for (bool post : {false, true}) {
        zv::RenderOptions options;
        options.post = post;
        renderer.render(options);
        glFinish();
        const Rgb centre = readPixel(32, 32), corner = readPixel(1, 1);
        // The orange texture (200, 120, 40) lit by a white light.
        EXPECT_GT(centre[0], 60) << "post " << post;
        EXPECT_GT(centre[1], 30) << "post " << post;
        EXPECT_GT(centre[0], centre[2]) << "post " << post;
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(corner[c], 8) << "post " << post;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // The frame leaves GL as the next frame expects it.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}

TEST_F(RendererFrameTest, WithoutLightsOrMeshesTheCubeStaysDark) {
    zv::RenderOptions options;
    options.post = false;
    options.dynamicLights = false;
    renderer.render(options);
    glFinish();
    // The cube's material has no environment channel: without its light it
    // only lays down depth.
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(readPixel(32, 32)[c], 8);
    options.dynamicLights = true;
    options.meshes = false;
    renderer.render(options);
    glFinish();
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(readPixel(32, 32)[c], 8);
}

TEST_F(RendererFrameTest, ColourBufferKeptWhenNotCleared) {
    zv::RenderOptions options;
    options.post = false;
    options.dynamicLights = false;
    options.clearColorBuffer = false;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render(options);
    glFinish();
    EXPECT_EQ(readPixel(1, 1), (Rgb{0, 0, 255}));
    options.clearColorBuffer = true;
    options.clearColor[0] = 1.0f;
    renderer.render(options);
    glFinish();
    EXPECT_EQ(readPixel(1, 1), (Rgb{255, 0, 0}));
}

TEST_F(RendererFrameTest, ShadowToggleRebuildsProgramsOnceAndASteadyFrameNone) {
    zv::RenderOptions options;
    options.post = false;
    struct Step {
        bool shadows;
        std::uint32_t rebuilds;
    };
    const Step steps[] = {{true, 0}, {true, 0}, {false, 1}, {false, 0}, {true, 1}, {true, 0}};
    for (const Step& s : steps) {
        options.shadows = s.shadows;
        const std::uint32_t before = zv::getShaderRebuildCount();
        renderer.render(options);
        EXPECT_EQ(zv::getShaderRebuildCount() - before, s.rebuilds) << "shadows " << s.shadows;
        // The cube still draws with the rebuilt programs.
        glFinish();
        EXPECT_GT(readPixel(32, 32)[0], 60);
    }
}

// A light adds to what lies inside its radius and nothing beyond: a wall
// filling the view, lit from near its left edge, turns orange up to the
// radius and stays black past it, and the trimmed frame (objects and
// pixels limited to the light's reach) is the full one, pixel for pixel.
TEST_F(RendererFrameTest, LightReachesItsRadiusAndNoFurther) {
    // The cube's near face at z = 2 fills the 64-pixel view: 16 pixels a unit.
    Ref<zv::Mesh> big = zv::test::makeCube(material, 2.0f);
    Ref<zv::MeshInstance> wall = showOnly(big);
    // 0.8 above the face at its left edge: the radius meets the face's
    // middle row at x = -0.17.
    light->setPosition(zv::Vector4(-2.0f, 0.0f, 2.8f, 1.0f));
    light->setRadius(2.0f);

    const std::vector<std::uint8_t> full = readFrame(true), trimmed = readFrame(false);
    auto red = [&](int x) { return int(trimmed[std::size_t(32 * 64 + x) * 4]); };
    // x = -1.72 and -0.72 inside, 0.28 and 1.16 beyond.
    EXPECT_GT(red(4), 60);
    EXPECT_GT(red(20), 20);
    EXPECT_LE(red(36), 2);
    EXPECT_LE(red(50), 2);
    for (std::size_t i = 0; i < full.size(); i += 4)
        ASSERT_EQ(std::vector<std::uint8_t>(full.begin() + std::ptrdiff_t(i), full.begin() + std::ptrdiff_t(i) + 3),
                  std::vector<std::uint8_t>(trimmed.begin() + std::ptrdiff_t(i),
                                            trimmed.begin() + std::ptrdiff_t(i) + 3))
            << "pixel " << i / 4 % 64 << ", " << i / 4 / 64;
    set.clear();
}

// A light's draws are limited to its reach in depth as well as on the
// screen (the depth bounds test where the driver has one). A floor running
// from under the camera far into the view crosses the light's depths: the
// trimmed frame lights it as the full one does, up to its radius and not
// beyond, both for a light ahead and for one whose sphere holds the camera.
TEST_F(RendererFrameTest, FloorAcrossALightsDepthsIsLitAsInTheFullFrame) {
    // The top face of a 40-unit cube: a floor at y = -1 from z = 10 to -30.
    Ref<zv::Mesh> block = zv::test::makeCube(material, 20.0f);
    Ref<zv::MeshInstance> floor = showOnly(block);
    floor->world.M[13] = -21.0f;
    floor->world.M[14] = -10.0f;
    struct Case {
        float z;     // the light's distance along the view, 0.5 above the floor
        int litRow;  // a row of the floor under the light
        int darkRow; // a row of the floor far beyond its reach
    };
    // The camera at z = 4 and y = 0 sees the floor at distance d on row
    // 32 - 32 / d.
    const Case cases[] = {{-7.0f, 29, 31}, {2.0f, 16, 30}};
    for (const Case& c : cases) {
        light->setPosition(zv::Vector4(0.0f, -0.5f, c.z, 1.0f));
        light->setRadius(3.0f);
        const std::vector<std::uint8_t> full = readFrame(true), trimmed = readFrame(false);
        const auto red = [&](const std::vector<std::uint8_t>& frame, int row) {
            return int(frame[std::size_t(row * 64 + 32) * 4]);
        };
        EXPECT_GT(red(trimmed, c.litRow), 20) << "light at " << c.z;
        EXPECT_LE(red(full, c.darkRow), 2) << "light at " << c.z;
        EXPECT_LE(differenceFrom(full, trimmed).worst, 1) << "light at " << c.z;
    }
    set.clear();
}

// Meshes whose direct programs sum several lights draw once for all the
// lights reaching them (groups of four, then the rest): the picture is the
// one the light-by-light passes of the full frame give, but for each pass's
// own rounding. A wall lit by two to five lights of different colours, with
// a plain and a shiny surface.
TEST_F(RendererFrameTest, LightsDrawnInGroupsAddUpAsTheirOwnPassesDo) {
    Ref<zv::Mesh> big = zv::test::makeCube(material, 2.0f);
    Ref<zv::MeshInstance> wall = showOnly(big);
    const std::string orange = std::string(CINDERVALE_TEST_DATA) + "/materials/orange.tga";
    const std::string surfaces[] = {"PhongLight { DiffuseMap " + orange + " }",
                                    "PhongLight { DiffuseMap " + orange +
                                        " UseSpecular SpecularExponent 8 SpecularIntensity 0.6 }"};
    const auto& places = rowPlaces;
    for (const std::string& surface : surfaces) {
        Ref<zv::Material> shiny(new zv::Material);
        ASSERT_TRUE(shiny->parse(surface, "wall.mat"));
        const auto* direct = dynamic_cast<const zv::PhongIlluminationModel*>(shiny->getChannel(zv::channelDirect));
        ASSERT_TRUE(direct && direct->takesLightGroups());
        big->chunk(0).material = shiny;
        for (int count : {2, 3, 5}) {
            placeRowLights(count);
            const std::vector<std::uint8_t> full = readFrame(true), grouped = readFrame(false);
            const FrameDifference d = differenceFrom(full, grouped);
            // Each of the full frame's passes rounds on its own.
            EXPECT_LE(d.worst, count) << surface << ", " << count << " lights";
            EXPECT_LT(d.mean, 0.5) << surface << ", " << count << " lights";
            EXPECT_GT(d.lit, 64 * 64 / 2) << surface << ", " << count << " lights";
            // Under the first light its red shows, under the second its blue.
            const auto at = [&](float x, float y, int c) {
                const int px = int(32 + x * 16), py = int(32 + y * 16);
                return int(grouped[std::size_t(py * 64 + px) * 4 + std::size_t(c)]);
            };
            EXPECT_GT(at(places[0][0], places[0][1], 0), at(places[0][0], places[0][1], 2)) << surface;
            EXPECT_GT(at(places[1][0], places[1][1], 2), 20) << surface;
        }
        big->chunk(0).material = material;
    }
    set.clear();
}

// The depth pre-pass leaves small meshes to the environment pass, but a
// surface lit by dynamic lights alone has its depth from the pre-pass only:
// a small cube of such a surface in front of a wall still hides the wall's
// light, as in the full frame, where every mesh is laid.
TEST_F(RendererFrameTest, SmallMeshesLitOnlyByLightsStillHideWhatIsBehind) {
    Ref<zv::Mesh> big = zv::test::makeCube(material, 4.0f);
    Ref<zv::MeshInstance> wall = zv::MeshInstance::create(big, {});
    wall->world.setIdentity();
    wall->world.M[14] = -12.0f;
    // A sphere of radius 0.87 at 7 units: about 0.12 of the half height.
    Ref<zv::Mesh> small = zv::test::makeCube(material, 0.5f);
    Ref<zv::MeshInstance> box = zv::MeshInstance::create(small, {});
    box->world.setIdentity();
    box->world.M[14] = -3.0f;
    set.meshes.clear();
    set.meshChunks.clear();
    for (zv::MeshInstance* i : {wall.get(), box.get()}) {
        set.meshes.append(i);
        set.meshChunks.push_back({i, &i->getMesh()->chunk(0)});
    }
    light->setPosition(zv::Vector4(0.0f, 0.0f, 4.0f, 1.0f));
    light->setRadius(40.0f);
    const std::vector<std::uint8_t> full = readFrame(true), trimmed = readFrame(false);
    // The cube's face is nearer the light than the wall: brighter.
    EXPECT_GT(int(trimmed[std::size_t(32 * 64 + 32) * 4]), int(trimmed[std::size_t(32 * 64 + 40) * 4]) + 10);
    for (std::size_t i = 0; i < full.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(full[i + c], trimmed[i + c]) << "pixel " << i / 4 % 64 << ", " << i / 4 / 64;
    set.clear();
}

// The rooms' environment draws take their first lights (up to four) where
// the surface's PhongLight shares its diffuse and normal maps: those lights
// then need no pass of their own. Which surfaces qualify: the light reads
// the maps the environment pass reads already, and nothing drawn between
// the two passes (an alpha test, a blend) tells them apart.
TEST_F(RendererFrameTest, EnvironmentDrawsTakeTheLightsOfSurfacesThatShareTheirMaps) {
    const std::string maps = std::string(CINDERVALE_TEST_DATA) + "/materials/";
    const std::string orange = maps + "orange.tga", grey = maps + "grey.tga", normal = maps + "flat_normal.tga";
    const std::string plain = "DiffuseMap " + orange + " NormalMap " + normal;
    const struct {
        const char* what;
        std::string text;
        bool takes;
    } cases[] = {
        {"shared maps", "PhongEnvironment { " + plain + " } PhongLight { " + plain + " UseSpecular }", true},
        {"light made from the environment", "PhongEnvironment { " + plain + " }", true},
        {"other diffuse map", "PhongEnvironment { " + plain + " } PhongLight { DiffuseMap " + grey + " NormalMap " +
                                  normal + " }",
         false},
        {"no normal map", "PhongEnvironment { DiffuseMap " + orange + " }", false},
        {"blended", "PhongEnvironment { BlendMode Alpha " + plain + " }", false},
        {"alpha tested", "PhongEnvironment { AlphaTest 0.5 " + plain + " }", false},
        {"translucent light", "PhongEnvironment { " + plain + " } PhongLight { " + plain + " Translucent }", false},
        {"object-space normals", "ObjectSpaceNormalMaps PhongEnvironment { " + plain + " }", false},
        {"parallax in the light alone",
         "PhongEnvironment { " + plain + " } PhongLight { " + plain + " UseParallax }", false},
        {"skin", "SkinEnvironment { " + plain + " }", false},
    };
    for (const auto& c : cases) {
        Ref<zv::Material> surface(new zv::Material);
        ASSERT_TRUE(surface->parse(c.text, "surface.mat")) << c.what;
        auto* environment =
            dynamic_cast<zv::PhongEnvironmentIlluminationModel*>(surface->getChannel(zv::channelEnvironment));
        ASSERT_NE(environment, nullptr) << c.what;
        for (int count = 1; count <= zv::maxLightGroup; ++count)
            EXPECT_EQ(environment->takesFoldedLights(count), c.takes) << c.what << ", " << count << " lights";
        EXPECT_FALSE(environment->takesFoldedLights(0)) << c.what;
        EXPECT_FALSE(environment->takesFoldedLights(zv::maxLightGroup + 1)) << c.what;
    }
}

// At level start the rooms' folded programs are built for every count up to
// a group, however few of the level's lights are placed near a room: lights
// made in play (a muzzle flash, sparks, a blast, several at once) can fill
// a group in any room. Those made after the shadow switch's warm-up are
// warmed for the switch as well.
TEST_F(RendererFrameTest, LevelStartBuildsTheFoldedProgramsTheRoomsCanNeed) {
    const std::string maps = std::string(CINDERVALE_TEST_DATA) + "/materials/";
    const std::string plain = "DiffuseMap " + maps + "orange.tga NormalMap " + maps + "flat_normal.tga";
    bool shadows = false;
    for (std::uint32_t i = 0; i < zv::getShaderDefines().count; ++i)
        shadows = shadows || zv::getShaderDefines()[i]->name == "SHADOWS";
    zv::warmShaderDefine("SHADOWS", !shadows);
    const struct {
        int near, far; // lights reaching the room, lights well away from it
    } cases[] = {{0, 2}, {1, 0}, {2, 1}, {5, 0}};
    for (const auto& c : cases) {
        Ref<zv::Material> walls(new zv::Material);
        ASSERT_TRUE(walls->parse("PhongEnvironment { " + plain + " } PhongLight { " + plain + " }", "walls.mat"));
        Ref<zv::Mesh> big = zv::test::makeCube(walls, 2.0f);
        Ref<zv::MeshInstance> room = zv::MeshInstance::create(big, {});
        room->world.setIdentity();
        zv::Array<zv::MeshInstance*> rooms;
        rooms.append(room.get());
        placeRowLights(c.near);
        for (int i = 0; i < c.far; ++i) {
            Ref<zv::Light> away(new zv::Light);
            away->setPosition(zv::Vector4(40.0f + 10.0f * float(i), 0.0f, 0.0f, 1.0f));
            away->setRadius(5.0f);
            set.lights.append(away);
        }
        renderer.prepareFoldedLights(rooms);
        const auto* environment =
            static_cast<const zv::PhongEnvironmentIlluminationModel*>(walls->getChannel(zv::channelEnvironment));
        for (int count = 1; count <= zv::maxLightGroup; ++count) {
            const zv::ShaderProgram* program = environment->getFoldedProgram(count);
            EXPECT_NE(program, nullptr) << c.near << " lights near, " << count;
            if (program)
                EXPECT_EQ(program->keptProgramCount(), 2u) << c.near << " lights near, " << count;
        }
    }
    set.lights.clear();
    set.lights.append(light);
}

// A room whose environment draw takes its first lights shows the picture the
// lights' own passes give in the full frame: for one light, a full group and
// more lights than a group holds; for a plain and a shiny surface with a
// specular mask and Fresnel; and for a surface whose environment reads a
// detail normal map and a second layer, where the lights still read the
// plain diffuse and normal maps as their own pass does.
TEST_F(RendererFrameTest, RoomLitInItsEnvironmentDrawShowsTheLightsOwnPasses) {
    const std::string maps = std::string(CINDERVALE_TEST_DATA) + "/materials/";
    const std::string orange = maps + "orange.tga", grey = maps + "grey.tga", normal = maps + "flat_normal.tga",
                      halves = maps + "halves.tga";
    const std::string plain = "DiffuseMap " + orange + " NormalMap " + normal;
    const std::string surfaces[] = {
        "PhongEnvironment { " + plain + " } PhongLight { " + plain + " }",
        "PhongEnvironment { " + plain + " } PhongLight { " + plain + " SpecularMap " + halves +
            " UseSpecular SpecularExponent 40 Fresnel 0.2 }",
        "PhongEnvironment { " + plain + " DetailNormalMap " + halves + " DiffuseMap2 " + grey + " NormalMap2 " +
            halves + " } PhongLight { " + plain + " UseSpecular SpecularExponent 24 SpecularIntensity 0.3 }",
    };
    Ref<zv::Mesh> big = zv::test::makeCube(material, 2.0f);
    Ref<zv::MeshInstance> room = zv::MeshInstance::create(big, {});
    room->world.setIdentity();
    set.meshes.clear();
    set.meshChunks.clear();
    set.roomMeshes.append(room.get());
    for (const std::string& surface : surfaces) {
        Ref<zv::Material> walls(new zv::Material);
        ASSERT_TRUE(walls->parse(surface, "walls.mat"));
        auto* environment =
            dynamic_cast<zv::PhongEnvironmentIlluminationModel*>(walls->getChannel(zv::channelEnvironment));
        ASSERT_TRUE(environment && environment->takesFoldedLights(1)) << surface;
        big->chunk(0).material = walls;
        for (int count : {1, 4, 5}) {
            placeRowLights(count);
            const std::vector<std::uint8_t> full = readFrame(true), folded = readFrame(false);
            const FrameDifference d = differenceFrom(full, folded);
            // Each of the full frame's passes rounds on its own.
            EXPECT_LE(d.worst, count) << surface << ", " << count << " lights";
            EXPECT_LT(d.mean, 0.5) << surface << ", " << count << " lights";
            EXPECT_GT(d.lit, 64 * 64 / 4) << surface << ", " << count << " lights";
        }
    }
    big->chunk(0).material = material;
    set.clear();
}

// A projection decal is drawn after the environment pass and under the
// lights: the wall it lies on keeps its lights in their own pass, so the
// decal is lit as in the full frame and not covered by the light.
TEST_F(RendererFrameTest, DecalOnARoomIsLitAsInTheFullFrame) {
    const std::string maps = std::string(CINDERVALE_TEST_DATA) + "/materials/";
    const std::string plain = "DiffuseMap " + maps + "orange.tga NormalMap " + maps + "flat_normal.tga";
    Ref<zv::Material> walls(new zv::Material);
    ASSERT_TRUE(walls->parse("PhongEnvironment { " + plain + " } PhongLight { " + plain + " }", "walls.mat"));
    Ref<zv::Mesh> big = zv::test::makeCube(walls, 2.0f);
    Ref<zv::MeshInstance> room = zv::MeshInstance::create(big, {});
    room->world.setIdentity();
    // A black patch laid over the wall's face in the middle of the view.
    Ref<zv::Material> patch(new zv::Material);
    ASSERT_TRUE(patch->parse("PhongEnvironment { BlendMode Alpha DiffuseMap " + maps + "grey.tga }", "decal.mat"));
    Ref<zv::Mesh> small = zv::test::makeCube(patch, 0.4f);
    Ref<zv::MeshInstance> decal = zv::MeshInstance::create(small, {});
    decal->world.setIdentity();
    decal->world.M[14] = 1.65f;
    set.meshes.clear();
    set.meshChunks.clear();
    set.roomMeshes.append(room.get());
    set.projectionDecals.append(decal.get());
    light->setPosition(zv::Vector4(0.0f, 0.0f, 3.0f, 1.0f));
    light->setRadius(6.0f);
    const std::vector<std::uint8_t> full = readFrame(true), trimmed = readFrame(false);
    const std::size_t middle = std::size_t(32 * 64 + 32) * 4, beside = std::size_t(32 * 64 + 4) * 4;
    // In the full frame the wall's light falls over the patch as beside it.
    EXPECT_GT(int(full[middle]), 5);
    EXPECT_GT(int(full[beside]), 20);
    EXPECT_LE(differenceFrom(full, trimmed).worst, 1);
    big->chunk(0).material = material;
    set.clear();
}

TEST_F(RendererFrameTest, MinimisedWindowDrawsNothing) {
    zv::RenderOptions options;
    renderer.render(options);
    const Ref<zv::Texture> refraction = renderer.refractionTarget;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    zv::setViewportSize(0, 0);
    renderer.render(options);
    glFinish();
    EXPECT_EQ(readPixel(32, 32), (Rgb{0, 255, 0}));
    EXPECT_EQ(renderer.refractionTarget, refraction);
    EXPECT_EQ(renderer.targetWidth, 64u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererFrameTest, OffscreenFrameKeepsTheTargets) {
    zv::RenderOptions options;
    options.post = false;
    renderer.render(options);
    const Ref<zv::Texture> refraction = renderer.refractionTarget;
    zv::setViewportSize(32, 32);
    options.offscreen = true;
    renderer.render(options);
    EXPECT_EQ(renderer.refractionTarget, refraction);
    EXPECT_EQ(renderer.targetWidth, 64u);
    options.offscreen = false;
    renderer.render(options);
    EXPECT_EQ(renderer.targetWidth, 32u);
}

TEST_F(RendererFrameTest, SkyFillsTheBackgroundWithTheSkyBox) {
    // A sky box whose faces run through many colours: a vertical cross, 3
    // faces wide and 4 tall.
    zv::test::TestFolder folder("renderer-sky");
    const std::string sky = folder.path("sky.tga");
    Ref<zv::ImageResource> cross = zv::ImageResource::create(24, 32, 3, zv::ImageResource::typeUnsignedByte, true);
    ASSERT_TRUE(cross.isValid());
    for (std::uint32_t i = 0; i < cross->getDataSize(); ++i)
        cross->getData()[i] = static_cast<std::uint8_t>(64 + (i * 37) % 192);
    ASSERT_TRUE(cross->write(sky));
    const std::string text = "SkyBox " + sky;
    const std::string file = folder.write("environment.env", text);
    Ref<zv::Environment> environment = zv::loadEnvironment(file, false);
    ASSERT_TRUE(environment.isValid() && environment->skyBox.isValid());
    renderer.setEnvironment(environment.get());

    zv::RenderOptions options;
    options.post = false;
    options.meshes = false;
    for (bool sky : {false, true}) {
        options.sky = sky;
        renderer.render(options);
        glFinish();
        std::set<Rgb> colours;
        int lit = 0;
        for (int y = 4; y < 64; y += 8)
            for (int x = 4; x < 64; x += 8) {
                const Rgb p = readPixel(x, y);
                colours.insert(p);
                lit += p[0] + p[1] + p[2] > 60 ? 1 : 0;
            }
        if (sky) {
            // Not one flat colour: the sky box's texels show above the
            // horizon (the open box stops just below it).
            EXPECT_GT(colours.size(), 4u);
            EXPECT_GE(lit, 24);
            const Rgb top = readPixel(32, 60);
            EXPECT_GT(top[0] + top[1] + top[2], 60);
        } else {
            EXPECT_EQ(colours.size(), 1u);
            EXPECT_EQ(lit, 0);
        }
    }
    renderer.setEnvironment(nullptr);
    environment.release();
    zv::clearEnvironmentCache();
}

TEST_F(RendererFrameTest, ShadowPassDrawsTheCastersAndOffscreenFramesLeaveItAlone) {
    Ref<zv::Environment> environment(new zv::Environment);
    renderer.setEnvironment(environment.get());
    renderer.shadowSet = &set;
    zv::setLightDirection(zv::Vector4(0.3f, -1.0f, 0.2f, 0.0f));
    zv::RenderOptions options;
    options.post = false;
    auto depths = [&] {
        Ref<zv::ImageResource> image = renderer.shadowMap.getTexture()->contextDownload(GL_DEPTH_COMPONENT, 6, 0);
        std::vector<float> values;
        if (image.isValid())
            values.assign(reinterpret_cast<const float*>(image->getData()),
                          reinterpret_cast<const float*>(image->getData()) + image->getWidth() * image->getHeight());
        return values;
    };

    renderer.render(options);
    ASSERT_TRUE(renderer.shadowMap.getTexture().isValid());
    EXPECT_EQ(zv::getShadowMap(), renderer.shadowMap.getTexture());
    EXPECT_EQ(std::memcmp(zv::getShadowMatrix()->M, renderer.shadowMap.getMatrix().M, 64), 0);
    const std::vector<float> first = depths();
    ASSERT_FALSE(first.empty());
    // The cube stands in the map: some texels are nearer than the far plane.
    EXPECT_LT(*std::min_element(first.begin(), first.end()), 0.99f);
    const zv::Matrix4 matrix = renderer.shadowMap.getMatrix();

    // An off-screen view from elsewhere draws without touching the map.
    zv::test::placeCamera(9.0f);
    options.offscreen = true;
    renderer.render(options);
    EXPECT_EQ(std::memcmp(renderer.shadowMap.getMatrix().M, matrix.M, 64), 0);
    EXPECT_EQ(depths(), first);
    // Neither does an environment without shadows.
    options.offscreen = false;
    environment->shadows = false;
    renderer.render(options);
    EXPECT_EQ(std::memcmp(renderer.shadowMap.getMatrix().M, matrix.M, 64), 0);
    // The next frame of the main view fits the map to the new place.
    environment->shadows = true;
    renderer.render(options);
    EXPECT_NE(std::memcmp(renderer.shadowMap.getMatrix().M, matrix.M, 64), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    renderer.setEnvironment(nullptr);
}

// The map draws a caster only where its shadow can fall into the view (the
// eye at z 4 looking down -z): a cube below the view under a high sun, which
// the map's own bounds still take in, is left out.
TEST_F(RendererFrameTest, ShadowPassDrawsOnlyCastersWhoseShadowCanReachTheView) {
    Ref<zv::Environment> environment(new zv::Environment);
    renderer.setEnvironment(environment.get());
    renderer.shadowSet = &set;
    zv::RenderOptions options;
    options.post = false;
    const zv::Vector4 high(0.1f, -1.0f, 0.1f, 0.0f), low(1.0f, -0.5f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        zv::Vector4 light;
        float x, y, z;
        bool drawn;
    } cases[] = {
        {"in view", high, 0, 0, 0, true},
        {"high above the view, its shadow falling into it", high, 0, 40, -20, true},
        {"below the view, its shadow falling further down", high, 0, -150, -100, false},
        {"behind the eye, its shadow falling further back", high, 0, 0, 14, false},
        {"off to the side towards a low sun, its shadow slanting into the view", low, -60, 30, -20, true},
        {"off to the side away from a low sun", low, 60, 0, -20, false},
    };
    for (const Case& c : cases) {
        zv::setLightDirection(c.light);
        instance->world.setIdentity();
        instance->world.setTranslation({c.x, c.y, c.z});
        renderer.render(options);
        Ref<zv::ImageResource> image = renderer.shadowMap.getTexture()->contextDownload(GL_DEPTH_COMPONENT, 6, 0);
        ASSERT_TRUE(image.isValid()) << c.what;
        const auto* depth = reinterpret_cast<const float*>(image->getData());
        const float nearest = *std::min_element(depth, depth + image->getWidth() * image->getHeight());
        EXPECT_EQ(nearest < 0.99f, c.drawn) << c.what << ": nearest depth " << nearest;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    renderer.setEnvironment(nullptr);
}

// The unseen start frames draw every caster into the sun's map, wherever it
// stands: the driver makes a caster's code at its first draw into the map,
// and one that first comes near later (a soldier walking in) then finds it
// made. The frames after draw only the casters whose shadow can reach the
// view. What two frames send with the cube as the only caster and nothing
// else in view, less what they send without it: the cube in view counts
// once a frame; below the view under a high sun, where no frame on screen
// draws it, it counts once in the two frames of a warm-up, drawn unseen.
TEST_F(RendererFrameTest, TheUnseenStartFramesDrawEveryCasterIntoTheMap) {
    Ref<zv::Environment> environment(new zv::Environment);
    renderer.setEnvironment(environment.get());
    zv::VisibleSet casters, empty;
    casters.meshes.append(instance.get());
    renderer.visibleSet = &empty;
    zv::setLightDirection(zv::Vector4(0.1f, -1.0f, 0.1f, 0.0f));
    zv::RenderOptions options;
    options.post = false;
    auto sent = [&](bool withCaster, bool warm) {
        renderer.shadowSet = withCaster ? &casters : &empty;
        if (warm)
            renderer.warmShadowSwitch();
        // The warm-up's unseen frames come with the second frame after it.
        return zv::test::primitivesSent([&] {
            renderer.render(options);
            renderer.render(options);
        });
    };
    auto casterShare = [&](float y, float z, bool warm) {
        instance->world.setIdentity();
        instance->world.setTranslation({0.0f, y, z});
        return static_cast<int>(sent(true, warm)) - static_cast<int>(sent(false, warm));
    };
    sent(false, false);
    const int inView = casterShare(0.0f, 0.0f, false);
    EXPECT_GT(inView, 0);
    EXPECT_EQ(casterShare(-150.0f, -100.0f, false), 0);
    EXPECT_EQ(casterShare(-150.0f, -100.0f, true), inView / 2);
    EXPECT_FALSE(renderer.shadowWarmUpPending());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    renderer.shadowSet = &set;
    renderer.visibleSet = &set;
    renderer.setEnvironment(nullptr);
    casters.clear();
}

TEST_F(RendererFrameTest, BakedShadowMapHoldsTheStaticCastersInBlack) {
    zv::setLightDirection(zv::Vector4(0.2f, -1.0f, 0.1f, 0.0f));
    for (bool roomGeometry : {false, true}) {
        // Flag bit 0 marks a mesh the bake leaves to the room pass.
        instance->flags = roomGeometry ? zv::MeshInstance::roomGeometry : 0u;
        ASSERT_TRUE(renderer.renderStaticShadowMap(set, zv::Vector4(-4, -4, -4, 1), zv::Vector4(4, 4, 4, 1), 64));
        const Ref<zv::Texture> map = zv::getBakedShadowMap();
        ASSERT_TRUE(map.isValid());
        ASSERT_TRUE(zv::getBakedShadowDepthMap().isValid());
        Ref<zv::ImageResource> image = map->contextDownload(GL_RGB, 2, 0);
        ASSERT_TRUE(image.isValid());
        int black = 0, white = 0;
        for (std::uint32_t i = 0; i < image->getWidth() * image->getHeight(); ++i) {
            const std::uint8_t* p = image->getData() + 3 * i;
            black += p[0] + p[1] + p[2] == 0 ? 1 : 0;
            white += p[0] + p[1] + p[2] == 3 * 255 ? 1 : 0;
        }
        if (roomGeometry) {
            EXPECT_EQ(black, 0);
        } else {
            // The cube of side 1 covers a small patch of the 8-unit square.
            EXPECT_GT(black, 10);
            EXPECT_LT(black, 64 * 64 / 8);
        }
        EXPECT_GT(white, 64 * 64 / 2);
        EXPECT_EQ(renderer.currentSet, renderer.visibleSet);
    }
    // A size that is no power of two does not start.
    EXPECT_FALSE(renderer.renderStaticShadowMap(set, zv::Vector4(-4, -4, -4, 1), zv::Vector4(4, 4, 4, 1), 100));
    zv::setBakedShadowMap({});
    zv::setBakedShadowDepthMap({});
}

} // namespace

// After a level's warm-up of the shadow switch, the second frame is first
// drawn unseen in the other shadow state (so that the driver has made that
// state's code before the player switches), and the pictures are those of
// a run without the warm-up: a turning cube drawn without post effects, so
// that what the colour buffer held shows around it, frame after frame.
TEST_F(RendererFrameTest, AShadowWarmUpDrawsTheOtherStateUnseenAndKeepsThePicture) {
    zv::RenderOptions options;
    options.post = false;
    struct Run {
        std::vector<std::vector<std::uint8_t>> pictures;
        std::vector<std::uint32_t> rebuilds;
    };
    auto play = [&](Renderer& drawer, bool warm) {
        Run run;
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (warm)
            drawer.warmShadowSwitch();
        for (int frame = 0; frame < 4; ++frame) {
            instance->world.setIdentity();
            instance->world.rotate(15.0f * static_cast<float>(frame), 0, 1, 0);
            const std::uint32_t before = zv::getShaderRebuildCount();
            drawer.render(options);
            glFinish();
            run.rebuilds.push_back(zv::getShaderRebuildCount() - before);
            std::vector<std::uint8_t> pixels(64 * 64 * 4);
            glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            run.pictures.push_back(std::move(pixels));
        }
        return run;
    };
    const Run plain = play(renderer, false);
    Renderer warmed;
    warmed.visibleSet = &set;
    warmed.init();
    const Run warm = play(warmed, true);

    EXPECT_EQ(plain.rebuilds, (std::vector<std::uint32_t>{0, 0, 0, 0}));
    // The second frame switches to the other state and back.
    EXPECT_EQ(warm.rebuilds, (std::vector<std::uint32_t>{0, 2, 0, 0}));
    ASSERT_EQ(warm.pictures.size(), plain.pictures.size());
    for (std::size_t frame = 0; frame < plain.pictures.size(); ++frame)
        EXPECT_TRUE(warm.pictures[frame] == plain.pictures[frame]) << "frame " << frame;
    EXPECT_EQ(set.roomMeshes.count, 0u);
}

// The driver makes a program's code at its first draw: a level's unseen
// start frames draw every lit surface with each size of light group, even
// while fewer lights are on, so that the frame in which more lights first
// reach it (a lamp switched on, a muzzle flash beside one) is no slower than
// the frames before. A cube lit by one light, then by three and by four: the
// first frame of each takes no more than three steady frames (with a little
// room for a busy machine).
TEST_F(RendererFrameTest, MoreLightsReachingASurfaceAfterTheWarmUpDoNotStallTheFrame) {
    zv::RenderOptions options;
    options.post = false;
    auto frameSeconds = [&](Renderer& drawer) {
        const double start = zv::test::threadSeconds();
        drawer.render(options);
        glFinish();
        return zv::test::threadSeconds() - start;
    };
    placeRowLights(1);
    Renderer warmed;
    warmed.visibleSet = &set;
    warmed.init();
    warmed.warmShadowSwitch();
    // The second frame is the unseen one; then the frame settles.
    std::vector<double> steady;
    for (int frame = 0; frame < 8; ++frame) {
        const double seconds = frameSeconds(warmed);
        if (frame >= 3)
            steady.push_back(seconds);
    }
    std::sort(steady.begin(), steady.end());
    const double normal = steady[steady.size() / 2];
    EXPECT_FALSE(warmed.shadowWarmUpPending());
    for (int count : {3, zv::maxLightGroup}) {
        placeRowLights(count);
        const double first = frameSeconds(warmed);
        EXPECT_LE(first, 3.0 * normal + 0.005)
            << count << " lights: first frame " << first * 1000.0 << " ms, steady " << normal * 1000.0 << " ms";
    }
    set.lights.clear();
    set.lights.append(light);
}
