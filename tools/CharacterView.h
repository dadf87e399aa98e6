#pragma once
// The generated character drawn skinned on the GPU: the character viewer
// tool and its test share this. The data folder must be the current folder
// (the content's paths start there) and a compatibility GL context current.
//
//     zv::viewer::CharacterScene scene;
//     if (zv::viewer::loadCharacter(scene)) {
//         zv::viewer::advance(scene, 60, 1.0f / 60.0f);
//         zv::viewer::drawCharacter(scene, 256, 256);
//         zv::viewer::writeFrame(zv::viewer::readFrame(256, 256), 256, 256, "idle.tga");
//     }

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/AnimLogic.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "core/LogChannel.h"
#include "render/GL.h"
#include "render/ImageResource.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "scene/VertexArrays.h"
#include "tools/content/Units.h"

namespace zv::viewer {

struct CharacterScene {
    Ref<SkinnedModel> model;
    Ref<AnimLogic> logic;
    // Per drawn chunk: the material it is drawn with.
    std::vector<Ref<Material>> materials;
};

inline bool loadCharacter(CharacterScene& scene) {
    Ref<Mesh> mesh = Mesh::load("base/character/character.mesh");
    if (mesh.isNull()) {
        errorLog.write("CharacterView: cannot load base/character/character.mesh\n");
        return false;
    }
    scene.model = SkinnedModel::create(mesh, getSkeleton("base/character/anim/character.skel"), {});
    if (scene.model.isNull()) {
        errorLog.write("CharacterView: cannot load base/character/anim/character.skel\n");
        return false;
    }
    scene.logic = AnimLogic::load("base/character/character.alogic", &scene.model->mixer);
    if (scene.logic.isNull()) {
        errorLog.write("CharacterView: cannot load base/character/character.alogic\n");
        return false;
    }
    const Ref<Mesh> drawn = scene.model->getMesh();
    scene.materials.clear();
    for (std::uint32_t c = 0; c < drawn->getChunkCount(); ++c)
        scene.materials.push_back(drawn->chunk(c).material);
    return true;
}

// Runs the logic and the model for a number of frames.
inline void advance(CharacterScene& scene, int frames, float dt) {
    for (int frame = 0; frame < frames; ++frame) {
        scene.logic->update(dt);
        scene.model->update(dt, true);
    }
}

// Clears to dark blue and draws the character, lit by one point light in
// front of it and to the side, 5 m in front of the eye (room to walk
// about a metre).
inline void drawCharacter(const CharacterScene& scene, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = double(width) / double(height);
    glFrustum(-0.3 * aspect, 0.3 * aspect, -0.3, 0.3, 1.0, content::units(20.0f));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The figure is built in world units: the view and the light are laid
    // out in metres through the content builder's conversion.
    glTranslatef(0.0f, -content::units(0.9f), -content::units(5.0f));
    setCurrentLightPosition(content::units(2.0f), content::units(2.0f), content::units(3.0f), 1.0f);
    setCurrentLightColor(1.0f, 1.0f, 1.0f, 1.0f);
    setCurrentLightRadius(content::units(20.0f));
    // Three-quarter view: the legs' swing shows.
    glRotatef(-60.0f, 0.0f, 1.0f, 0.0f);

    const Ref<Mesh> mesh = scene.model->getMesh();
    beginVertexArrays();
    for (std::uint32_t c = 0; c < mesh->getChunkCount() && c < scene.materials.size(); ++c) {
        const Ref<Material>& material = scene.materials[c];
        if (material.isNull() || !material->bind(channelDirect))
            continue;
        drawVertexArrays(mesh->chunk(c), material->getVertexFormat(channelDirect), GL_TRIANGLES, true);
    }
    endVertexArrays();
    Material::unbindAll();
    glFinish();
}

// The frame buffer's RGBA bytes, bottom row first.
inline std::vector<std::uint8_t> readFrame(int width, int height) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

inline bool writeFrame(const std::vector<std::uint8_t>& pixels, int width, int height,
                       const std::string& path) {
    Ref<ImageResource> image = ImageResource::create(std::uint32_t(width), std::uint32_t(height), 4,
                                                     ImageResource::typeUnsignedByte, true);
    if (image.isNull() || image->getDataSize() != pixels.size())
        return false;
    std::copy(pixels.begin(), pixels.end(), image->getData());
    return image->write(path);
}

} // namespace zv::viewer
