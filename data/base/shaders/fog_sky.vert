// The sky box: vertices are directions (w = 0), drawn at infinity whatever
// the camera position, just inside the far end of the depth range. The
// texture coordinate is the direction into the cube map, turned by the
// texture matrix (the sky's rotation); the world direction goes on for the
// fog.

varying vec3 skyDirection;
varying vec3 worldDirection;

void main() {
    vec4 position = gl_ModelViewProjectionMatrix * gl_Vertex;
    position.z = position.w * 0.999999;
    gl_Position = position;
    skyDirection = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xyz;
    worldDirection = gl_MultiTexCoord0.xyz;
}
