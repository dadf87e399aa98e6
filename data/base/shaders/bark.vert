// Tree trunks lit by the environment: the irradiance maps, the sun's
// dynamic shadow map and the level's baked shadow map.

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
    vec4 local = windSway(gl_Vertex, gl_Color.a * 255.0 + 0.5);
    vec4 world = instance * local;
    gl_Position = gl_ModelViewProjectionMatrix * world;
    texCoord = gl_MultiTexCoord0.xy;
    worldNormal = (instance * vec4(gl_Normal, 0.0)).xyz;
    worldTangent = (instance * vec4(gl_MultiTexCoord4.xyz, 0.0)).xyz;
    shadowCoord = S * world;
    bigShadowCoord = bigShadow * world;
    occlusionCoord = (local.xyz - occlusion_offset) * occlusion_scale;
}
