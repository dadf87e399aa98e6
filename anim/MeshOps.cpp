// Whole-mesh operations that change a loaded mesh's arrays.
#include "anim/Mesh.h"

namespace zv {

void Mesh::freeNamedChannels() {
    for (std::uint32_t i = 0; i < mChunkCount; ++i) {
        MeshChunk& c = mChunks[i];
        for (std::uint32_t k = 0; k < c.channelCount && c.channels; ++k)
            delete[] c.channels[k].data;
        delete[] c.channels;
        c.channels = nullptr;
        c.channelCount = 0;
    }
}

} // namespace zv
