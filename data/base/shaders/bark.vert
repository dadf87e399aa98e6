// Tree trunks lit by the environment: the irradiance maps, the sun's
// dynamic shadow map and the level's baked shadow map.

#include "base/shaders/tree_common.glsl"

uniform mat4 S;
uniform mat4 bigShadow;
uniform vec3 occlusion_scale;
uniform vec3 occlusion_offset;

varying vec2 texCoord;
varying vec3 worldNormal;
varying vec3 worldTangent;
varying vec4 shadowCoord;
varying vec4 bigShadowCoord;
varying vec3 occlusionCoord;

void main() {
    mat4 instance = treeInstanceMatrix();
    vec4 local = windSway(gl_Vertex, gl_MultiTexCoord0.z);
    vec4 world = instance * local;
    gl_Position = gl_ModelViewProjectionMatrix * world;
    texCoord = gl_MultiTexCoord0.xy;
    worldNormal = (instance * vec4(gl_Normal, 0.0)).xyz;
    worldTangent = (instance * vec4(gl_MultiTexCoord4.xyz, 0.0)).xyz;
    shadowCoord = S * world;
    bigShadowCoord = bigShadow * world;
    occlusionCoord = local.xyz * occlusion_scale + occlusion_offset;
}
