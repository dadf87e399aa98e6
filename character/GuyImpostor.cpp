/*
 * Supplies the impostor module with what it needs to show characters as billboards. A GuyDesc is
 * turned into an ImpostorDescription, which is used in two ways: with no live character, to
 * prepare the library ahead of time, and in makeCharacterImpostor, together with the character's
 * own model, logic and props, to make a billboard wrapped in an ImpostorLink. Preparing and making
 * do nothing until the impostor module is initialised, so descriptions loaded earlier are caught
 * up by prepareLoadedGuyImpostors.
 */
#include "character/GuyImpostor.h"

#include <string>
#include <utility>
#include <vector>

#include "character/AnimatedCharacter.h"

#include "anim/Mesh.h"
#include "scene/Impostor.h"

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
    // The lambda holds its own list of item references, so it can run after the GuyDesc is gone.
    description.makeHeldItems = [items](std::vector<std::pair<std::string, ImpostorAttachment>>& out) {
        for (const Ref<GuyItem>& item : items) {
            if (item.isNull() || item->bone.empty() || item->meshes.empty() || !item->visible)
                continue;
            // The first mesh stands for the item, whichever variant a live prop was given at
            // random.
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

void prepareLoadedGuyImpostors() {
    if (!impostorsInitialised())
        return;
    std::vector<std::string> names;
    listGuyNames(names);
    for (const std::string& name : names)
        if (const Ref<GuyDesc> guy = getGuyDesc(name); guy.isValid())
            prepareGuyImpostor(*guy);
}

namespace {

// A character's billboard: the impostor module's record behind the
// character's own small interface.
class CharacterImpostorLink final : public ImpostorLink {
public:
    explicit CharacterImpostorLink(Ref<Impostor> impostor) : mImpostor(std::move(impostor)) {}
    void setActive(bool on) override { mImpostor->setActive(on); }
    bool isActive() const override { return mImpostor->isActive(); }
    void setVisible(bool seen) override { mImpostor->setVisible(seen); }
    void setBoundingSphere(const Vector4& centre, float radius) override {
        mImpostor->setBoundingSphere(centre, radius);
    }

private:
    // Not null: makeCharacterImpostor checks before it makes the link, so the calls above forward
    // without a test.
    Ref<Impostor> mImpostor;
};

} // namespace

Ref<ImpostorLink> makeCharacterImpostor(AnimatedCharacter& character, const std::vector<Ref<MeshInstance>>& parts) {
    const Ref<GuyDesc> guy = character.getGuyDesc();
    // An empty result means the character gets no billboard; the check on parts also guards
    // parts.front() below.
    if (!impostorsInitialised() || guy.isNull() || parts.empty())
        return {};
    Ref<Impostor> impostor = createImpostor(parts, Impostor::characterKind);
    if (impostor.isNull())
        return {};
    ImpostorCharacter own{parts.front(), character.skinnedModel, character.animLogic, {}};
    // The props on their bones (the gun in his hands) are in the pictures
    // too.
    for (const Ref<CharacterProp>& prop : character.props) {
        if (prop.isNull() || !prop->bone || prop->mesh.isNull() || !prop->visible)
            continue;
        ImpostorAttachment item;
        // Here the bone is the character's live pose bone, whereas the description's held items
        // name theirs by string.
        item.bone = prop->bone;
        item.instance = prop->mesh;
        if (prop->hasTransform)
            item.local = prop->transform;
        own.heldItems.push_back(item);
    }
    impostor->setCharacterImpostor(impostorDescriptionOf(*guy), &own);
    // A description without an impostor leaves the character a full model.
    if (impostor->character.isNull()) {
        // No link will be handed out, so the impostor just created is deleted here.
        impostor.deleteObject();
        return {};
    }
    return Ref<ImpostorLink>(new CharacterImpostorLink(std::move(impostor)));
}

} // namespace zv
