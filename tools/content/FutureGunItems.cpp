#include "tools/content/FutureGuns.h"

#include "tools/content/ContentWriters.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Units.h"
#include "world/ItemObject.h"

namespace content {

void placeFutureGun(LevelPlan& plan, zv::ItemType type, const std::string& name, const zv::Vector4& position) {
    zv::Ref<zv::ItemObject> item = zv::ItemObject::create(type);
    if (item.isNull()) {
        report(false, "item " + std::to_string(type));
        return;
    }
    item->setName(name);
    item->setPosition(units(position));
    addObject(plan, item);
}

} // namespace content
