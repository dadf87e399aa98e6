#pragma once
// A straight laser beam between two world points: a flickering textured
// sheath, a coloured core whose far end fades with the beam's length, and a
// full-screen glare when the beam shines into the viewer's eye.
//
// The owner keeps the node by a counted handle, sets its end points every
// frame and hands it to the visible set:
//
//     zv::Ref<zv::LaserNode> laser(new zv::LaserNode);
//     laser->color = {1, 0, 0, 0.04f};
//     laser->start = muzzle;
//     laser->end = muzzle + direction * 10.0f;
//     set.addRenderNode(laser.get());
//
// Both tubes are square, their four sides wound outwards (back faces are
// culled), the core closed at its far end. A beam of no length collapses
// onto its point. The sheath takes five draws of the global generator per
// frame (none without a sheath). Main thread only, with the GL context
// current for draw().

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "scene/RenderNode.h"

namespace zv {

class Texture;

// A unit direction at right angles to v (w 0): x when v.x is 0, else y when
// v.y is 0, else z when v.z is 0, otherwise (1, 1, (-v.x - v.y) / v.z)
// normalised.
Vector4 perpendicular(const Vector4& v);

class LaserNode : public RenderNode {
public:
    LaserNode();
    ~LaserNode() override;

    void draw() override;

    // The alpha of the core's far end: the colour's alpha, faded out over
    // range.
    float farAlpha() const;
    // The sheath's four sides (when speckleWidth > 0) and the core's four
    // sides and end cap, as four-vertex polygons.
    void emitSheath(NodeVertexSink& sink);
    void emitCore(NodeVertexSink& sink) const;
    // The glare for an eye at that point with the camera's back axis; 0 when
    // the eye is too far from the start or the beam's line, or the beam
    // points too far away from it.
    float glareFor(const Vector4& eye, const Vector4& backAxis) const;
    // The glare at distance dist from the beam's line and cosine c between
    // the beam and the camera's back axis ("laser.radius", "laser.angle",
    // "laser.exp").
    static float glareIntensity(float dist, float c);

    Vector4 start;
    Vector4 end;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Core thickness in hundredths of a unit.
    float width = 1.0f;
    // The length at which the core's far end has faded out.
    float range = 500.0f;
    // The glare needs the viewer within this times the beam's length of its
    // start.
    float glareRange = 1.0f;
    bool glare = true;
    // Sheath thickness in hundredths of a unit; 0 or less: no sheath.
    float speckleWidth = 1.0f;
    Ref<Texture> speckleTexture;
};

} // namespace zv
