#version 330 core
// The texel of the face's own texture, times its sector's light, then shaded by
// which way its face turns and darkened with distance as fragmentshader.glsl does.
in vec2 texCoord;
in vec3 objectPos;
in float viewDepth;
in float light;       // the sector's light, 0 black to 1 full

uniform sampler2D textureimg;

out vec4 fragColor;

const float kFadeStart = 1.0;   // world units: full brightness up to here
const float kFadeEnd = 24.0;    // world units: darkest from here on
const float kFarShade = 0.3;    // brightness kept at kFadeEnd
const float kWallShadeX = 0.7;  // brightness of faces that look along x
const float kWallShadeZ = 0.85; // brightness of faces that look along z
// The least squared length of the slopes' cross product that gives a normal: a
// face seen edge-on, or one with a corner in the eye's plane, has slopes without
// a normal (some rasterisers give a zero vector there), and normalize would give NaN.
const float kLeastCrossSquare = 1e-30;

void main()
{
    // As the designed stage: the face's normal from the slopes of its position
    // across the screen, or, without one, shaded as a floor.
    vec3 slopes = cross(dFdx(objectPos), dFdy(objectPos));
    vec3 n = dot(slopes, slopes) > kLeastCrossSquare ? abs(normalize(slopes)) : vec3(0.0, 1.0, 0.0);
    float facing = n.y + n.x * kWallShadeX + n.z * kWallShadeZ;
    float face = facing / (n.x + n.y + n.z);
    float fade = clamp((viewDepth - kFadeStart) / (kFadeEnd - kFadeStart), 0.0, 1.0);
    vec4 texel = texture(textureimg, texCoord);
    fragColor = vec4(texel.rgb * light * face * mix(1.0, kFarShade, fade), texel.a);
}
