// PFM float maps, read and then taken through the steps before upload.
#include "fuzz_image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setName("fuzz.pfm");
    zv::ImageResource image;
    if (image.readPFM(in))
        fuzz::processImage(image);
    return 0;
}
