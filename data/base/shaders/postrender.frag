// The final combine of the frame copy: motion blur along the velocity image
// (GENERIC0), sharpening (GENERIC1), bloom (GENERIC2), then contrast,
// brightness and saturation, unless GENERIC3 says that the grading keeps
// every colour (on a software rasteriser its arithmetic costs about as much
// as the combine's own read and write).

uniform sampler2D imageMap;
uniform sampler2D blurMap;
uniform sampler2D bloomMap;
// The frame's depth copy is bound on unit 3 for grading by distance; this
// combine grades the whole frame alike and leaves it unread.
uniform sampler2D depthMap;
uniform float blurmag;
uniform vec4 contrast_mul;
uniform vec4 contrast_bias;
uniform vec3 saturation;
// amount, amount / 4 (each neighbour's share), clamp of the change
uniform vec3 sharpness;
// one texel across and up: (x, 0, 0, y)
uniform vec4 sharp_kernel;
uniform vec3 bloom_color;
// The first bloom pass raised the frame to this power before spreading it;
// the combine takes the spread image as it is (and is not given the gamma).
uniform float bloom_gamma;

void main() {
    vec2 uv = gl_TexCoord[0].xy;
    vec3 colour = texture2D(imageMap, uv).rgb;
#ifdef GENERIC0
    // The velocity image is 0.5 where nothing moves; its alpha weighs the
    // camera's own blur.
    vec4 velocity = texture2D(blurMap, uv);
    vec2 step = (velocity.xy - 0.5) * blurmag;
    // Most of a frame does not move: no taps there.
    if (dot(step, step) > 1.0e-9) {
        vec3 sum = colour;
        for (int i = 1; i < 5; ++i)
            sum += texture2D(imageMap, uv + step * float(i)).rgb;
        colour = sum * 0.2;
    }
#endif
#ifdef GENERIC1
    vec3 around = texture2D(imageMap, uv + sharp_kernel.xy).rgb + texture2D(imageMap, uv - sharp_kernel.xy).rgb +
                  texture2D(imageMap, uv + sharp_kernel.zw).rgb + texture2D(imageMap, uv - sharp_kernel.zw).rgb;
    vec3 change = clamp(colour * sharpness.x - around * sharpness.y, -sharpness.z, sharpness.z);
    colour += change;
#endif
#ifdef GENERIC2
    // Screened over the frame, so that the glow brightens without burning
    // bright surfaces out to white.
    vec3 glow = texture2D(bloomMap, uv).rgb * bloom_color;
    colour += glow * max(vec3(1.0) - colour, vec3(0.0));
#endif
#ifndef GENERIC3
    colour = colour * contrast_mul.rgb + contrast_bias.rgb;
    float grey = dot(colour, vec3(0.299, 0.587, 0.114));
    colour = mix(vec3(grey), colour, saturation);
#endif
    gl_FragColor = vec4(max(colour, vec3(0.0)), 1.0);
}
