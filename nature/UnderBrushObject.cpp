/*
 * Ties one underbrush field to a level object: it reads and writes the record, builds the field
 * and lists it with the level. init reads the base record first, then name, width and depth, and
 * only then builds the field from them. A field that does not load still lets init succeed;
 * listing, unlisting and the visible update then pass over it.
 */
#include "nature/UnderBrushObject.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/RenderOptions.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"
#include "world/World.h"

namespace zv {

Ref<Object> UnderBrushObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<UnderBrushObject>(in);
}

UnderBrushObject::UnderBrushObject() {
    makeUniqueName();
}

UnderBrushObject::~UnderBrushObject() = default;

bool UnderBrushObject::init(FileReadStream& in) {
    if (!MatrixObject::init(in))
        return false;
    if (!readStringInto(in, fileName) || !readValue(in, width) || !readValue(in, depth)) {
        errorLog.write("UnderBrush: ", in.name(), ": the record of \"", mName, "\" ends early\n");
        return false;
    }
    loadUnderbrush();
    return true;
}

bool UnderBrushObject::writeLevel(FileWriteStream& out) {
    const bool ok = MatrixObject::writeLevel(out);
    writeString(out, fileName);
    writeValue(out, width);
    writeValue(out, depth);
    return ok;
}

void UnderBrushObject::loadUnderbrush() {
    // The old field has to leave the level's list before it is replaced, because removal looks it
    // up by pointer through this member.
    const bool wasInLevel = field.isValid() && isInLevel();
    if (wasInLevel)
        removeFromLevel();
    field = Underbrush::load(fileName, getTransform(), width, depth);
    // Without a field the object keeps the centre and radius it had.
    if (field.isValid()) {
        centre = field->boundsCenter;
        radius = field->boundsRadius;
    }
    if (wasInLevel)
        addToLevel();
}

void UnderBrushObject::addToLevel() {
    MatrixObject::addToLevel();
    Level* level = currentLevelPointer();
    if (!level || field.isNull())
        return;
    // An object joins its level once, and its field with it.
    for (const Ref<Underbrush>& listed : level->underbrush)
        if (listed.get() == field.get())
            return;
    level->underbrush.push_back(field);
}

void UnderBrushObject::removeFromLevel() {
    MatrixObject::removeFromLevel();
    Level* level = currentLevelPointer();
    if (!level || field.isNull())
        return;
    std::vector<Ref<Underbrush>>& list = level->underbrush;
    // Running from the back means that the element swapped into the gap has already been looked
    // at.
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i].get() == field.get()) {
            list[i] = list.back();
            list.pop_back();
        }
}

void UnderBrushObject::updateVisible(float dt) {
    if (field.isValid())
        field->updateGrid(dt, cullingFrustum, renderOptions.reducedVegetation);
}

} // namespace zv
