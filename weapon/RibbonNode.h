#pragma once
// The camera-facing ribbon a guided bullet leaves behind.
//
// The owner adds one point per frame (the bullet's position) and hands the
// node to the visible set while the trail should show:
//
//     zv::Ref<zv::RibbonNode> trail(new zv::RibbonNode(40, 0.05f));
//     trail->setTexture(zv::getTexture("base/weapon/shared/trail.tga", true));
//     trail->addPoint(bulletPosition);            // every frame
//     set.addRenderNode(trail.get());
//
// The ring holds the last N points (N = max(length, 2)), allocated once.
// Drawn, the strip faces the camera: each point's side vector is the
// normalised sum of its two segments' screen-plane perpendiculars, so the
// tail of a fresh ribbon starts as a point and widens. Texture v runs with
// the point's age over N (a ribbon that has not filled its ring uses only
// the lower part of the texture). It blends additively, in white, untextured
// without a texture. Main thread only.

#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "scene/RenderNode.h"

namespace zv {

class Texture;

struct RibbonPoint {
    Vector4 position;
    // From the centre line to the edge of texture u = 1; w 0 once computed.
    Vector4 side;
};

class RibbonNode : public RenderNode {
public:
    RibbonNode(std::uint32_t length, float width);
    ~RibbonNode() override;

    void setTexture(Ref<Texture> texture);
    // Overwrites the oldest point once the ring is full.
    void addPoint(const Vector4& p);
    void draw() override;
    // The polygons the ribbon draws for the camera: one four-vertex polygon
    // per pair of successive points, recomputing the side vectors.
    void emitPolygons(const Matrix4& camera, NodeVertexSink& sink);

    std::uint32_t ringSize() const { return static_cast<std::uint32_t>(points.size()); }
    // The slot of the point of that age (0 the oldest).
    std::uint32_t slotOfAge(std::uint32_t age) const;

    std::vector<RibbonPoint> points;
    // The slot the next point goes to.
    std::uint32_t head = 0;
    std::uint32_t count = 0;
    // Half the ribbon's width.
    float width = 0.0f;
    Ref<Texture> texture;
};

} // namespace zv
