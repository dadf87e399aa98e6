#pragma once
// A vertex sink that keeps every vertex a render node emits, for the node
// tests without a window.

#include <vector>

#include "scene/RenderNode.h"

namespace zv::test {

struct NodeVertex {
    Vector4 colour;
    float u, v;
    Vector4 position;
};

class NodeVertexRecorder : public NodeVertexSink {
public:
    void vertex(const Vector4& colour, float u, float v, const Vector4& position) override {
        vertices.push_back({colour, u, v, position});
    }
    std::vector<NodeVertex> vertices;
};

} // namespace zv::test
