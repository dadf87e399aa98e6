/*
 * Adds a future gun's item to the level plan through addItem and then names it; when no item comes
 * back it reports the failure and returns a null reference, which callers must check for.
 */
#include "tools/content/FutureGuns.h"

#include "tools/content/ContentWriters.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Objects.h"
#include "tools/content/Units.h"
#include "world/ItemObject.h"

namespace content {

zv::Ref<zv::ItemObject> placeFutureGun(LevelPlan& plan, zv::ItemType type, const std::string& name,
                                       const zv::Vector4& position) {
    zv::Ref<zv::ItemObject> item = addItem(plan, type, position);
    if (item.isNull()) {
        report(false, "item " + std::to_string(type));
        return {};
    }
    item->setName(name);
    return item;
}

} // namespace content
