#version 120
#extension GL_EXT_geometry_shader4 : enable
// Spark particles: each point (eye space) becomes a streak from the spark
// back along its velocity, as wide as the spark, showing its cell of the
// sub-texture grid.

uniform float subTextureSize;

void main() {
    vec4 head = gl_PositionIn[0];
    vec3 velocity = gl_TexCoordIn[0][1].xyz;
    float width = gl_TexCoordIn[0][0].z;
    vec3 side = cross(normalize(velocity + vec3(0.0, 0.0, 1e-4)), normalize(head.xyz + vec3(0.0, 0.0, 1e-4)));
    side *= width * 0.5;
    vec2 cell = gl_TexCoordIn[0][0].xy;
    for (int i = 0; i < 4; ++i) {
        vec2 corner = vec2(float(i / 2), float(i - (i / 2) * 2));
        vec3 position = head.xyz - velocity * corner.x + side * (corner.y * 2.0 - 1.0);
        gl_Position = gl_ProjectionMatrix * vec4(position, 1.0);
        gl_TexCoord[0] = vec4(cell + corner * subTextureSize, 0.0, 0.0);
        gl_FrontColor = gl_FrontColorIn[0];
        EmitVertex();
    }
    EndPrimitive();
}
