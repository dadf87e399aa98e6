// Environment-lit terrain: eye-space position and tangent frame, the world
// position for the gradient map, the texture coordinates of the layers, and
// the point in the sun's shadow map (eye to shadow S) and in the baked
// shadow map (eye to baked shadow BS) with the sun shadow's fade by distance
// (shadowfade, unclamped). All three are linear in the eye position, so
// interpolating them gives each pixel what its own eye position would.

uniform mat4 S;
uniform mat4 BS;
uniform vec2 shadowfade;

varying vec2 texCoord;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 eyeBinormal;
varying vec2 groundPosition;
varying vec4 shadowCoord;
varying vec4 bakedCoord;
varying float shadowFar;

void main() {
    vec4 position = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ProjectionMatrix * position;
    eyePosition = position.xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    eyeTangent = gl_NormalMatrix * gl_MultiTexCoord4.xyz;
    eyeBinormal = gl_NormalMatrix * gl_MultiTexCoord5.xyz;
    texCoord = gl_MultiTexCoord0.xy;
    groundPosition = gl_Vertex.xz;
    shadowCoord = S * position;
    bakedCoord = BS * position;
    shadowFar = -position.z * shadowfade.x + shadowfade.y;
}
