// Leaves lit by the environment: light through the leaf (scattering) and
// the level's baked shadow map.
// GENERIC0 (leaf cards): the tree's occlusion is looked up here, once per
// corner: every corner of a card carries the card's centre, so the whole
// card reads one point of the occlusion map and its pixels need not.

// Leaf cards: each vertex is the card's centre; the corner (unit 1) spreads
// it out, turned by the leaf's rotation and facing the eye. Leaf meshes have
// corner 0 and carry their own shape.

// Trunks and fronds carry their instance matrix as four constant texture
// coordinates (units 1, 2, 3 and 6, one column each, as GL stores it) and
// their wind bytes as the colour (weights in red and green, the matrices in
// blue and alpha, x 255). Leaf vertices carry their card corner in unit 1
// and their bytes as the secondary colour (the wind matrix in blue, the leaf
// rotation in alpha, x 255).

uniform mat4 windMatrices[12];

mat4 treeInstanceMatrix() {
    return mat4(gl_MultiTexCoord1, gl_MultiTexCoord2, gl_MultiTexCoord3, gl_MultiTexCoord6);
}

// The wind sways a vertex by its height above the tree's root: the root
// stays, the crown moves most.
vec4 windSway(vec4 position, float windIndex) {
    mat4 wind = windMatrices[int(windIndex)];
    vec4 swayed = wind * position;
    float bend = clamp(position.y * 0.05, 0.0, 1.0);
    return mix(position, swayed, bend);
}

uniform mat4 leafMatrices[12];

vec2 leafCorner() {
    return (leafMatrices[int(gl_SecondaryColor.a * 255.0 + 0.5)] * vec4(gl_MultiTexCoord1.xy, 0.0, 0.0)).xy;
}

// The card's corner in eye space.
vec4 leafEyePosition() {
    vec4 centre = gl_ModelViewMatrix * windSway(gl_Vertex, gl_SecondaryColor.b * 255.0 + 0.5);
    return centre + vec4(leafCorner(), 0.0, 0.0);
}

uniform vec3 vs_lightDir;
uniform mat4 shadowMatrix;
uniform vec3 occlusion_scale;
uniform vec3 occlusion_offset;

varying vec2 texCoord;
varying vec4 shadowCoord;
#ifdef GENERIC0
uniform sampler3D occlusionMap;
varying float occlusion;
#else
varying vec3 occlusionCoord;
#endif
varying vec3 eyeVector;

void main() {
    vec4 eye = leafEyePosition();
    gl_Position = gl_ProjectionMatrix * eye;
    texCoord = gl_MultiTexCoord0.xy;
    shadowCoord = shadowMatrix * eye;
#ifdef GENERIC0
    occlusion = texture3DLod(occlusionMap, (gl_Vertex.xyz - occlusion_offset) * occlusion_scale, 0.0).r;
#else
    occlusionCoord = (gl_Vertex.xyz - occlusion_offset) * occlusion_scale;
#endif
    eyeVector = normalize(-eye.xyz);
}
