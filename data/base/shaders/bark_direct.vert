// Tree trunks lit by the current dynamic light (GL light 0, in eye space).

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

varying vec2 texCoord;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 lightVector;

void main() {
    mat4 instance = treeInstanceMatrix();
    vec4 world = instance * windSway(gl_Vertex, gl_Color.a * 255.0 + 0.5);
    vec4 eye = gl_ModelViewMatrix * world;
    gl_Position = gl_ProjectionMatrix * eye;
    texCoord = gl_MultiTexCoord0.xy;
    eyeNormal = gl_NormalMatrix * (instance * vec4(gl_Normal, 0.0)).xyz;
    eyeTangent = gl_NormalMatrix * (instance * vec4(gl_MultiTexCoord4.xyz, 0.0)).xyz;
    lightVector = gl_LightSource[0].position.xyz - eye.xyz;
}
