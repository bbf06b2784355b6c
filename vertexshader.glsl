#version 330 core
// Every vertex is placed by one matrix, projection x view x model ("mvp").
// The normal (location 1) is supplied for the ball only and not used here.
layout (location = 0) in vec3 aPos;
layout (location = 2) in vec2 aTexCoord;

uniform mat4 mvp;

out vec2 texCoord;
out vec3 objectPos;   // position before mvp; the fragment stage takes face slopes from it
out float viewDepth;  // distance along the view axis, world units

// A corner in the eye's own plane has clip-space w = 0 (or a rounding error off
// it); some rasterisers then lose the other corners' share of every value across
// the face. Such a corner lies far outside the near plane, which clips it away, so
// moving it this far behind the eye changes the face only by as much.
const float kLeastEyeDistance = 1e-3;  // world units along the view axis

void main()
{
    gl_Position = mvp * vec4(aPos, 1.0);
    if (abs(gl_Position.w) < kLeastEyeDistance)
        gl_Position.w = -kLeastEyeDistance;
    texCoord = aTexCoord;
    objectPos = aPos;
    // Clip-space w of a perspective projection is the distance along the view axis.
    viewDepth = gl_Position.w;
}
