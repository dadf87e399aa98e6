#pragma once
// The sky boxes under base/sky/<name>/ and the environments made from them:
// each environment.env with its diffuse and specular irradiance maps.

namespace content {

void buildSkies();
void buildEnvironments();

} // namespace content
