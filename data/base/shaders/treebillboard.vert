// Distant trees as camera-facing pictures: the billboard's corners arrive
// already placed in the world; the picture's normal map carries the tree's
// shape for the lighting.

uniform mat4 shadow_matrix;
uniform vec3 occlusion_scale;
uniform vec3 occlusion_offset;

varying vec2 texCoord;
varying vec4 shadowCoord;
varying vec3 occlusionCoord;

void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    texCoord = gl_MultiTexCoord0.xy;
    shadowCoord = shadow_matrix * gl_Vertex;
    occlusionCoord = gl_Vertex.xyz * occlusion_scale + occlusion_offset;
}
