#pragma once
// Render nodes: things drawn in world space with immediate-mode GL that are
// neither meshes nor particle systems (gun smoke, ribbon trails, beams).
//
// The owner (a weapon, an explosive, a level effect) keeps its node alive
// through a counted handle and, each frame it wants the node seen, appends
// the plain pointer to the visible set:
//
//     zv::Ref<zv::RenderNode> trail;
//     trail.reset(new zv::RibbonNode(40, 0.1f));   // the handle owns it now
//     ...
//     set.addRenderNode(trail.get());              // this frame only
//
// The renderer draws the set's render-node list after its blended passes,
// with depth writes off, and the velocity-node list in the motion-blur pass
// (drawRenderNodes). The set forgets both lists after every frame and never
// owns a node; the owner must hold its handle until the frame is drawn. A
// node leaves the GL enable state as it found it. Main thread only, with the
// GL context current.

#include "core/Array.h"
#include "core/Vector.h"

namespace zv {

class RenderNode {
public:
    RenderNode() = default;
    RenderNode(const RenderNode&) = delete;
    RenderNode& operator=(const RenderNode&) = delete;
    // The node in world space for the current view.
    virtual void draw() {}
    // The node's share of the motion-blur velocity image.
    virtual void drawVelocity() {}
    virtual ~RenderNode() = default;
};

// Where a node's four-vertex polygons go: GL while drawing, a recorder in
// the tests. Each vertex: its colour (unused by nodes that set one colour
// for all), its texture coordinates and its position.
class NodeVertexSink {
public:
    virtual ~NodeVertexSink() = default;
    virtual void vertex(const Vector4& colour, float u, float v, const Vector4& position) = 0;
};

// Sends each vertex to GL as texture coordinates then position (and, with
// colours, the colour first).
class GLNodeVertices : public NodeVertexSink {
public:
    explicit GLNodeVertices(bool withColour) : mColour(withColour) {}
    void vertex(const Vector4& colour, float u, float v, const Vector4& position) override;

private:
    bool mColour;
};

// Every non-null node of the list in list order (velocity: drawVelocity),
// after resetting the cached material state and unbinding any program;
// nothing at all for an empty list.
void drawRenderNodes(const Array<RenderNode*>& list, bool velocity);

} // namespace zv
