// Distant trees as camera-facing pictures: each corner arrives at the tree's
// position with its offset in unit 1 (x 32, signed shorts), turned here to
// face the eye about the vertical; the picture's coordinates arrive x 32767.
// The colour is the corner's light (upper) or shadow (lower) colour and its
// alpha the fade threshold: the picture shows where its alpha exceeds it.

uniform mat4 shadow_matrix;
uniform vec3 occlusion_scale;
uniform vec3 occlusion_offset;

varying vec2 texCoord;
varying vec4 shadowCoord;
varying vec3 occlusionCoord;

void main() {
    vec2 corner = gl_MultiTexCoord1.xy / 32.0;
    vec3 across = vec3(gl_ModelViewMatrix[0][0], 0.0, gl_ModelViewMatrix[2][0]);
    across = length(across) > 0.0001 ? normalize(across) : vec3(1.0, 0.0, 0.0);
    vec4 world = vec4(gl_Vertex.xyz + across * corner.x + vec3(0.0, corner.y, 0.0), 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * world;
    texCoord = gl_MultiTexCoord0.xy / 32767.0;
    shadowCoord = shadow_matrix * world;
    occlusionCoord = (vec3(0.0, corner.y, 0.0) - occlusion_offset) * occlusion_scale;
    gl_FrontColor = gl_Color;
}
