#pragma once
// Compressed impostor sheet records as the texture cache writes them: the
// colour sheet of a 256 x 256 library (DXT5) or its half-size normals
// (DXT1), for the harness and its seeds.
#include <cstring>
#include <memory>
#include <vector>

#include "core/Stream.h"
#include "render/ImageResource.h"

namespace fuzz {

inline zv::ByteArray impostorSheetRecord(bool colour) {
    const std::uint32_t side = colour ? 256 : 128;
    const std::uint32_t bytes = colour ? side * side : side * side / 2;
    zv::Ref<zv::ImageResource> image = zv::ImageResource::create(side, side, colour ? 4 : 3, 2, false);
    std::unique_ptr<std::uint8_t[]> top(new std::uint8_t[bytes]);
    std::memset(top.get(), colour ? 0x3c : 0xc3, bytes);
    image->setCompressedData(colour ? 0x83F3 : 0x83F1, bytes, std::move(top), {}, {});
    zv::ByteArray out;
    zv::MemWriteStream stream(&out);
    image->writeCompressed(stream);
    return out;
}

} // namespace fuzz
