// Screen velocity of rigid meshes.

// Screen velocity: where the vertex is now against where it was last frame
// (V takes the vertex to last frame's eye space), scaled by vel_scale and
// centred on 0.5 so that a still surface writes (0.5, 0.5).

uniform mat4 V;
uniform vec3 vel_scale;

varying vec4 currentClip;
varying vec4 previousClip;

void placeWithVelocity(vec4 position) {
    currentClip = gl_ModelViewProjectionMatrix * position;
    previousClip = gl_ProjectionMatrix * (V * position);
    gl_Position = currentClip;
}

void main() {
    placeWithVelocity(gl_Vertex);
}
