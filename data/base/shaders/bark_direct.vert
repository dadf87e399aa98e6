// Tree trunks lit by the current dynamic light (GL light 0, in eye space).

#include "base/shaders/tree_common.glsl"

varying vec2 texCoord;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec3 lightVector;

void main() {
    mat4 instance = treeInstanceMatrix();
    vec4 world = instance * windSway(gl_Vertex, gl_MultiTexCoord0.z);
    vec4 eye = gl_ModelViewMatrix * world;
    gl_Position = gl_ProjectionMatrix * eye;
    texCoord = gl_MultiTexCoord0.xy;
    eyeNormal = gl_NormalMatrix * (instance * vec4(gl_Normal, 0.0)).xyz;
    eyeTangent = gl_NormalMatrix * (instance * vec4(gl_MultiTexCoord4.xyz, 0.0)).xyz;
    lightVector = gl_LightSource[0].position.xyz - eye.xyz;
}
