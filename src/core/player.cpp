// Player control and physics: the eye's jump, gravity and floor following, and the
// mouse-look and scroll handling behind the window callbacks.
#include "core/player.h"

#include <glm/common.hpp>

#include "core/camera.h"
#include "core/map.h"
#include "core/sector_lookup.h"

float lastX = 0.0f;       // cursor x of the previous event; overwritten by the first event
float lastY = 0.0f;       // cursor y of the previous event; overwritten by the first event
bool firstMouse = true;   // no cursor event handled yet

//
// updatePhysics
// Vertical motion: gravity in the air, the move, then the landing on the target.
//
void updatePhysics(float dt, float targetEyeHeight)
{
    if (!camera.onGround)
        camera.velocityY = camera.velocityY + camera.gravity * dt;
    // On the ground velocityY is 0, so this moves nothing.
    camera.position.y = camera.position.y + camera.velocityY * dt;
    // Last, so the eye never ends a step below its target.
    if (targetEyeHeight >= camera.position.y) {
        camera.position.y = targetEyeHeight;
        camera.velocityY = 0.0f;
        camera.onGround = true;
    }
}

//
// eyeTargetOver
// Where the eye stands over a sector's floor, or hovers outside every sector.
//
float eyeTargetOver(const MapTables& map, int slot)
{
    return slot < 0 ? kDefaultEyeTarget : kEyeHeight + map.sectors[slot].floor_height;
}

//
// stepPlayer
// Follow the floor underfoot: on the ground the eye eases towards the sector's
// floor level, then gravity and the landing test act.
//
void stepPlayer(const MapTables& map, float dt)
{
    const int s = get_sector_at(map, camera.position.x, camera.position.z);
    const float target = eyeTargetOver(map, s);
    if (s != -1) {
        // Not clamped: a step longer than 1 / kFloorBlendRate overshoots the target.
        if (camera.onGround)
            camera.position.y = glm::mix(camera.position.y, target, kFloorBlendRate * dt);
    }
    updatePhysics(dt, target);
}

//
// placeCameraAtStart
// Stand the eye over the start point (map x, y is world x, z), facing its yaw.
//
void placeCameraAtStart(const MapStart& start)
{
    camera.position.x = start.point.x;
    camera.position.z = start.point.y;
    camera.yaw = start.yaw;
    camera.pitch = 0.0f;
    camera.updateCameraVectors();
}

//
// startJump
// Take off from the ground; in the air the key does nothing.
//
void startJump()
{
    if (camera.onGround) {
        camera.velocityY = camera.jumpSpeed;
        camera.onGround = false;
    }
}

//
// handleCursorPosition
// Mouse look: turn by the cursor's offset from the previous event.
//
void handleCursorPosition(double x, double y)
{
    if (firstMouse) {
        lastX = static_cast<float>(x);
        lastY = static_cast<float>(y);
        firstMouse = false;
    }
    // Formed in double from the double position and the stored float; window y
    // grows downwards, so the vertical offset is reversed to make up look up.
    const float xoffset = static_cast<float>(x - static_cast<double>(lastX));
    const float yoffset = static_cast<float>(static_cast<double>(lastY) - y);
    lastX = static_cast<float>(x);
    lastY = static_cast<float>(y);
    camera.ProcessMouseMovement(xoffset, yoffset, true);
}

//
// restartMouseLook
// The next cursor event is a first one again.
//
void restartMouseLook() { firstMouse = true; }

//
// handleScroll
// Zoom with the vertical wheel; the horizontal offset is ignored.
//
void handleScroll(double /*xoffset*/, double yoffset)
{
    camera.ProcessMouseScroll(static_cast<float>(yoffset));
}
