#pragma once
// Render globals: the state every piece of drawing code shares within a
// frame.
//
// The current camera, view, projection, sky and shadow matrices with their
// products, last frame's camera and view matrices, the eye position, the sun
// direction, the viewport size and field of view, the fog, the dynamic light
// being drawn, the colours the level's environment publishes, the level's
// horizontal map transform, the shadow fade, the falling-ash (sediment) flag
// stack, and the textures that passes and materials hand each other
// (reflection and refraction targets, sky box, irradiance and shadow maps,
// the ash texture, the video-camera picture).
//
// Writers are few: the world frame sets the eye, field of view, camera and
// view every frame (keeping the previous ones for motion blur); the
// environment publishes its maps, sky matrix, light, fog and colours; the
// renderer's passes set the shadow map and matrices; level load and unload.
// Readers are everywhere. Matrix and vector getters return pointers into the
// stored values, texture getters counted copies (empty when nothing is set).
//
// Off-screen views (video cameras, impostors) keep copies of the view,
// camera and projection matrices, eye, viewport and field of view, set their
// own with keepPrevious false and restore the copies the same way, so that
// they never disturb the previous-frame matrices.
//
// The fog setters and the light-position setter also send their values to
// OpenGL, so they need the GL context. Publishing the display settings
// (setAppSettings, once the window and its context exist) also lets the
// core's projection builders load their matrices into GL. Main thread only.

#include <cstdint>

#include "core/AppSettings.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "render/Shader.h"
#include "render/Texture.h"

namespace zv {

// Matrices (all start as the identity). The camera matrix is camera-to-world
// of the view being drawn, the view matrix world-to-eye.
void setCameraMatrix(const Matrix4& matrix, bool keepPrevious);
const Matrix4* getCameraMatrix();
const Matrix4* getPreviousCameraMatrix();
void setViewMatrix(const Matrix4& matrix, bool keepPrevious);
const Matrix4* getViewMatrix();
const Matrix4* getPreviousViewMatrix();
void setProjectionMatrix(const Matrix4& matrix);
const Matrix4* getProjectionMatrix();
// World to environment-map rotation of the level's sky.
void setSkyMatrix(const Matrix4& matrix);
const Matrix4* getSkyMatrix();
// World to dynamic shadow map.
void setShadowMatrix(const Matrix4& matrix);
const Matrix4* getShadowMatrix();
// sky x camera and shadow x camera: from eye space.
const Matrix4* getEyeToSkyMatrix();
const Matrix4* getEyeToShadowMatrix();
void setBakedShadowMatrix(const Matrix4& matrix);
const Matrix4* getBakedShadowMatrix();

// The sun direction in environment space (w forced to 0); the getter gives
// it carried into world space by the inverse sky rotation.
void setLightDirection(const Vector4& direction);
const Vector4* getLightDirection();
void setCameraPosition(const Vector4& position);
const Vector4* getCameraPosition();

// Width and height in pixels of the current drawing surface; 1 by 1 at start.
void setViewportSize(int width, int height);
void getViewportSize(int& width, int& height);
// Vertical, in degrees.
void setFieldOfView(float degrees);
float getFieldOfView();

// Exponential fog. Each setter sends density, colour and end (1 - limit) to GL.
void setFogDensity(float density);
// Alpha is always 0.
void setFogColor(float r, float g, float b);
// Clamped to 0 ... 1.
void setFogLimit(float limit);
float getFogDensity();
const float* getFogColor();
float getFogLimit();

// Shaders fade shadows by distance x scale + bias: 0 at three quarters of d,
// 1 at d.
void setShadowFadeDistance(float distance);
void getShadowFade(float& scale, float& bias);

// The dynamic light being drawn. The colour's alpha is forced to 1, the
// radius stored as its absolute value, the position also given to GL light 0.
void setCurrentLightColor(float r, float g, float b, float a);
void setCurrentLightRadius(float radius);
void setCurrentLightPosition(float x, float y, float z, float w);
const float* getCurrentLightColor();
float getCurrentLightRadius();
const float* getCurrentLightPosition();

// Colours of the level's environment.
void setEnvironmentLightColor(float r, float g, float b, float a);
void setAverageLightColor(float r, float g, float b, float a);
void setAverageShadowColor(float r, float g, float b, float a);
const float* getEnvironmentLightColor();
const float* getAverageLightColor();
const float* getAverageShadowColor();
void setGodRayBrightness(float brightness);
void setGodRayLength(float length);
float getGodRayBrightness();
float getGodRayLength();

// x scale, z scale, x offset, z offset mapping x0 ... x1 and z0 ... z1 onto
// 0 ... 1; the filtered form covers the rooms that are not left out.
void setLevelMapBounds(float x0, float x1, float z0, float z1);
void setFilteredLevelMapBounds(float x0, float x1, float z0, float z1);
const float* getLevelMapTransform();
const float* getFilteredLevelMapTransform();
// The same over the distant terrain's extent (the terrain seen beyond the
// level's own ground).
void setDistantMapBounds(float x0, float x1, float z0, float z1);
const float* getDistantMapTransform();

// Whether materials add falling ash: a stack of eight entries whose bottom
// entry (0) is never popped; a push on a full stack overwrites the top.
void pushSediment(std::uint8_t sediment);
bool popSediment();
std::uint8_t getSediment();
// Whether the level's falling ash is on (the top entry is not 0).
bool isSedimentOn();

// The uniforms that receive a skinned chunk's bone matrices and a
// hardware-instanced chunk's instance data.
void setSkinAttributes(Ref<ShaderUniform> uniform);
Ref<ShaderUniform> getSkinAttributes();
void setInstanceAttributes(Ref<ShaderUniform> uniform);
Ref<ShaderUniform> getInstanceAttributes();

// A copy of the window and frame-buffer settings; the record's defaults
// until the boot state publishes its own.
void setAppSettings(const AppSettings& settings);
const AppSettings& getAppSettings();

// Always on: environment maps are filtered linearly, and unit 2 takes
// per-vertex coordinates.
bool getEnvironmentMapFiltering();
bool getUnit2CoordinateSwitch();

// Shared textures. Setting the texture already set changes nothing.
void setVideoTexture(Ref<Texture> texture);
Ref<Texture> getVideoTexture();
void setRefractionTexture(Ref<Texture> texture);
Ref<Texture> getRefractionTexture();
void setReflectionTexture(Ref<Texture> texture);
Ref<Texture> getReflectionTexture();
void setSkyBox(Ref<Texture> texture);
Ref<Texture> getSkyBox();
void setLightIrradianceMap(Ref<Texture> texture);
void setShadowIrradianceMap(Ref<Texture> texture);
Ref<Texture> getIrradianceMap(bool shadowed);
void setSkinLightIrradianceMap(Ref<Texture> texture);
void setSkinShadowIrradianceMap(Ref<Texture> texture);
Ref<Texture> getSkinIrradianceMap(bool shadowed);
// Five maps from the narrowest specular cone (about 10 degrees) to the
// widest (about 120); an empty handle leaves its entry as it was.
void setSpecularIrradianceMaps(bool shadowed, Ref<Texture> map0, Ref<Texture> map1, Ref<Texture> map2,
                               Ref<Texture> map3, Ref<Texture> map4);
// The map whose cone is nearest the angle (the narrower on a tie); 0 or
// less gives the widest.
Ref<Texture> getSpecularIrradianceMap(float coneDegrees, bool shadowed);
// The index getSpecularIrradianceMap picks for an angle.
int specularIrradianceIndex(float coneDegrees);
void setShadowMap(Ref<Texture> texture);
Ref<Texture> getShadowMap();
void setBakedShadowMap(Ref<Texture> texture);
Ref<Texture> getBakedShadowMap();
void setBakedShadowDepthMap(Ref<Texture> texture);
Ref<Texture> getBakedShadowDepthMap();
void setSedimentTexture(Ref<Texture> texture);
Ref<Texture> getSedimentTexture();

// Level unload: empties every shared texture except the baked shadow depth
// map (the level empties that and the baked colour map itself).
void releaseRenderGlobals();

} // namespace zv
