// Environment-lit terrain: eye-space position and tangent frame, the world
// position for the gradient map and the baked shadow map, the texture
// coordinates of the layers.

varying vec2 texCoord;
varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 eyeBinormal;
varying vec2 groundPosition;

void main() {
    vec4 position = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ProjectionMatrix * position;
    eyePosition = position.xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    eyeTangent = gl_NormalMatrix * gl_MultiTexCoord4.xyz;
    eyeBinormal = gl_NormalMatrix * gl_MultiTexCoord5.xyz;
    texCoord = gl_MultiTexCoord0.xy;
    groundPosition = gl_Vertex.xz;
}
