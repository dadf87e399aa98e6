#pragma once
// Sun shadow maps: the dynamic map fitted to the camera every frame and the
// baked map made once per level.
//
// The dynamic map (zv::ShadowMap) puts a perspective along the view
// direction, as seen in the light's frame, over the part of the view within
// the shadow distance, so that texels near the camera are dense and far
// ones sparse. Each frame the renderer calls render(), draws the shadow set
// (scene/VisibleSet.h) into the bound depth-only target, calls end()
// and publishes the map's texture, matrix and range:
//
//     shadowMap.render(camera, fov, renderOptions.shadowDistance, aspect, sun, size);
//     ... draw the shadow set ...
//     shadowMap.end();
//     setShadowMatrix(shadowMap.getMatrix());
//
// Only what can cast into the part of the view the map serves needs drawing:
// getCasterHull() holds the casters whose shadow, cast along the light, can
// reach the view volume within the range (the shadow has faded out beyond
// it). Its planes are the view volume's own that the light does not cross
// inwards, moved out by a margin of a few of the map's texels, since a
// caster just outside still darkens the texels a pixel at the edge reads.
//
// Looking along the light shortens the range (to 35 % straight along it),
// because the perspective then degenerates and would spread the texels thin.
// Without non-power-of-two textures the map's edge is rounded down to a
// power of two; the map is rebuilt only when that edge changes.
//
// The baked map views the level's bounds orthographically along the light,
// 7000 units back from their centre, into a colour texture (the casters in
// black on white) and a depth texture: zv::beginStaticShadowMap, the caller
// draws the static casters, zv::endStaticShadowMap hands back both textures
// and the world-to-map matrix. Sizes must be powers of two; edges above 2048
// are clamped to 2048. A sun straight up or straight down (the light
// direction within 0.001 of the vertical) uses a fixed frame with the x axis
// along world x.
//
// Matrices act on row vectors (p' = p M, zv::Vector4::transform); "A then B"
// below is A applied first. Main thread only, with the GL context current.

#include <cstdint>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "render/ConvexHull.h"
#include "render/FrameBuffer.h"
#include "render/Texture.h"

namespace zv {

class ShadowMap {
public:
    ShadowMap();
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    // (Re)builds the depth texture and its frame buffer at a square edge,
    // rounded down to a power of two without non-power-of-two textures.
    void create(std::int32_t size);

    // Fits the projection to the view (camera to world; field of view in
    // degrees) within the shadow distance and leaves the map bound, cleared
    // and with its matrices loaded for drawing.
    void render(const Matrix4& camera, float fieldOfView, float shadowDistance, float aspect,
                const Vector4& lightDirection, std::int32_t size);
    // Returns to the frame buffer, matrices and attributes of before render.
    void end();

    // World to shadow-map texture coordinates.
    const Matrix4& getMatrix() const { return mMatrix; }
    // The shadow distance the last render used.
    float getRange() const { return mRange; }
    // The near plane distance of the last render's light-space perspective.
    float getNearOffset() const { return mNearOffset; }
    const Ref<Texture>& getTexture() const { return mTexture; }
    const Ref<FrameBuffer>& getFrameBuffer() const { return mFrameBuffer; }
    // The casters whose shadow can fall inside the view within the last
    // render's range.
    const convexHull& getCasterHull() const { return mCasterHull; }

private:
    Ref<Texture> mTexture;
    Ref<FrameBuffer> mFrameBuffer;
    Matrix4 mMatrix;
    float mRange = 0.0f;
    float mNearOffset = 0.0f;
    convexHull mCasterHull;
};

// Maps clip space -1 ... 1 to texture space 0 ... 1.
Matrix4 shadowBiasMatrix();

// The eight corners of the view volume between near and far (field of view
// in radians): far top-left, far top-right, far bottom-left, far
// bottom-right, then the same four at near.
void frustumCorners(const Matrix4& camera, float nearZ, float farZ, float fieldOfView, float aspect,
                    Vector4 corners[8]);
// The hull of the points whose shadow along the light direction can enter
// the convex volume of the eight corners (as frustumCorners orders them): the
// volume's planes the light does not cross inwards, each moved out by the
// margin.
convexHull shadowCasterHull(const Vector4 corners[8], const Vector4& lightDirection, float margin);
// A camera-to-world frame at the eye looking at the target (not a view
// matrix): its z axis points at the target.
Matrix4 lookAtFrame(const Vector4& eye, const Vector4& target, const Vector4& up);
// The standard orthographic projection.
Matrix4 orthoMatrix(float left, float right, float bottom, float top, float nearZ, float farZ);

// The light's view matrix of the baked map: the light looks along the
// direction at the centre of the bounds a to b from 7000 units back.
Matrix4 bakedShadowViewMatrix(const Vector4& a, const Vector4& b, const Vector4& lightDirection);

// Starts the bake into a width x height map; false, with nothing created,
// unless both are powers of two.
bool beginStaticShadowMap(const Vector4& a, const Vector4& b, const Vector4& lightDirection, std::int32_t width,
                          std::int32_t height);
// Ends the bake: the colour and depth textures and the world-to-map matrix.
// Nothing is handed back without a bake under way.
void endStaticShadowMap(Ref<Texture>& colour, Ref<Texture>& depth, Matrix4& matrix);

} // namespace zv
