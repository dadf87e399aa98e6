#pragma once
// The gun smoke's ribbon texture: "base/weapon/shared/smokeCol.tga".

namespace content {

void buildGunSmoke();

} // namespace content
