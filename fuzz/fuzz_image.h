#pragma once
// The steps a loaded image goes through before it is uploaded: halving for
// the low-resolution setting, lower levels, and writing it back.
#include "FuzzSupport.h"
#include "render/ImageResource.h"

namespace fuzz {

inline void processImage(zv::ImageResource& image) {
    // Kept between runs: a fresh array would grow by a large step each time.
    static zv::ByteArray out;
    out.clear();
    zv::MemWriteStream writer(&out);
    image.writeTGA(writer);
    image.writePFM(writer);
    image.writeCompressed(writer);
    image.halveResolution(true);
    if (!image.isCompressed()) {
        image.generateMipmaps();
        image.halve();
    }
}

} // namespace fuzz
