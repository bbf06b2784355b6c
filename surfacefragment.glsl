#version 330 core
// The texel of the face's own texture, times its sector's light, then shaded by
// which way its face turns and darkened with distance as fragmentshader.glsl does.
// The sky pass shows the sky's texture by the direction of the view: around the
// horizon by its yaw, kSkyRepeats times a turn, and up by its slope. The sky pass
// is a program of its own, built from these files with SKY_PASS defined, so that
// a face's pixel never pays for the sky's sampling.
in vec2 texCoord;
in vec3 objectPos;
in float viewDepth;
in float light;       // the sector's light, 0 black to 1 full

uniform sampler2D textureimg;
uniform vec2 skyImage;   // the sky texture's width and height in texels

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
const float kSkyRepeats = 4.0;   // times the sky's image goes round the horizon
const float kSkyHorizon = 0.25;  // the height in the image (0 its bottom, 1 its top) seen level
const float kTurn = 6.28318530718;  // radians in a turn

void main()
{
#ifdef SKY_PASS
    // The image is wrapped round a cylinder about the eye, its texels square:
    // one copy spans kTurn / kSkyRepeats across and that times height / width up.
    vec3 d = objectPos;
    float across = length(d.xz);
    float span = kTurn / kSkyRepeats * skyImage.y / skyImage.x;
    float slope = across > 0.0 ? d.y / across : sign(d.y) * 1e6;
    vec2 sky = vec2(atan(d.z, d.x) / kTurn * kSkyRepeats, kSkyHorizon + slope / span);
    fragColor = vec4(texture(textureimg, sky).rgb, 1.0);
#else
    // As the designed stage: the face's normal from the slopes of its position
    // across the screen, or, without one, shaded as a floor.
    vec3 slopes = cross(dFdx(objectPos), dFdy(objectPos));
    vec3 n = dot(slopes, slopes) > kLeastCrossSquare ? abs(normalize(slopes)) : vec3(0.0, 1.0, 0.0);
    float facing = n.y + n.x * kWallShadeX + n.z * kWallShadeZ;
    float face = facing / (n.x + n.y + n.z);
    float fade = clamp((viewDepth - kFadeStart) / (kFadeEnd - kFadeStart), 0.0, 1.0);
    vec4 texel = texture(textureimg, texCoord);
    fragColor = vec4(texel.rgb * light * face * mix(1.0, kFarShade, fade), texel.a);
#endif
}
