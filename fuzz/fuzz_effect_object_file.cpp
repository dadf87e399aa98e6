// Effect object files (".eff"): the text is parsed into an effect object
// over a started, single-threaded physics world, which is then placed,
// stepped, stopped and destroyed. The systems and effects the content's
// files name are served from memory as small bursts.
#include "EffectObjectFiles.h"
#include "core/Settings.h"
#include "effects/EffectObject.h"
#include "physics/PhysicsWorld.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::serveEffectObjectFiles(fuzz::setUpWithoutWindow());
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::Ref<zv::EffectFileText> text(new zv::EffectFileText);
    text->name = "base/effect/fuzz.eff";
    text->text = fuzz::textOf(data, size);
    zv::Ref<zv::EffectObject> effect(new zv::EffectObject);
    if (effect->parse(text, false)) {
        effect->setHandle(effect);
        zv::Matrix4 m;
        m.M[13] = 2.0f;
        effect->setTransform(m);
        effect->restartLasers();
        effect->update(0.05f);
        effect->deactivate();
        for (const zv::EffectPiece& piece : effect->pieces) {
            zv::Ref<zv::MeshObject> object = piece.object;
            object.deleteObject();
        }
    }
    effect.deleteObject();
    return 0;
}
