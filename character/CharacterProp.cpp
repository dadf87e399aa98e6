#include "character/CharacterProp.h"

#include <algorithm>

#include "anim/Mesh.h"
#include "character/GuyDesc.h"
#include "world/Object.h"

namespace zv {

Ref<CharacterProp> createCharacterProp(const GuyItem& item) {
    Ref<CharacterProp> prop(new CharacterProp);
    prop->name = item.name;
    prop->visible = item.visible;
    prop->drop = item.drops;
    prop->lifespan = item.lifespan;
    prop->dropOdds = static_cast<std::uint16_t>(std::clamp(item.dropOdds, 0, 0xffff));
    prop->hasOffset = item.transformGiven;
    prop->offset = item.localTransform;
    if (!item.meshes.empty()) {
        Ref<Mesh> mesh = Mesh::load(item.meshes[0]);
        if (mesh.isValid())
            prop->meshInstance = MeshInstance::create(mesh, Ref<Mesh>());
    }
    return prop;
}

} // namespace zv
