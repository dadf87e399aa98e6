#include "character/GuyImpostor.h"

#include "anim/Mesh.h"
#include "render/scene/Impostor.h"

namespace zv {

ImpostorDescription impostorDescriptionOf(const GuyDesc& guy) {
    ImpostorDescription description;
    description.name = guy.getName();
    description.meshes = guy.meshes;
    description.skeleton = guy.skeleton;
    description.animationLogic = guy.animationLogic;
    description.impostorSubstitute = guy.impostorSubstitute;
    // The items' meshes as the pictures show them: placed on their bones by
    // their own matrices.
    std::vector<Ref<GuyItem>> items = guy.items;
    description.makeHeldItems = [items](std::vector<std::pair<std::string, ImpostorAttachment>>& out) {
        for (const Ref<GuyItem>& item : items) {
            if (item.isNull() || item->bone.empty() || item->meshes.empty() || !item->visible)
                continue;
            Ref<Mesh> mesh = Mesh::load(item->meshes[0], true, true, false, 1.0f);
            ImpostorAttachment attachment;
            attachment.instance = MeshInstance::create(mesh, {});
            attachment.local = item->localTransform;
            if (attachment.instance.isValid())
                out.emplace_back(item->bone, attachment);
        }
    };
    return description;
}

void prepareGuyImpostor(const GuyDesc& guy) {
    if (!impostorsInitialised() || guy.meshes.empty())
        return;
    // Only the library is wanted; the temporary model goes again.
    Ref<CharacterImpostor> made = setupCharacterImpostor(impostorDescriptionOf(guy), nullptr);
    (void)made;
}

} // namespace zv
