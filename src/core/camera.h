// The first-person camera, which is also the player's body.
//
// Holds the eye position and an orientation as yaw and pitch in degrees, derives
// the unit basis (front, right, up) from them, turns walking directions, cursor
// offsets and scroll steps into movement, rotation and field-of-view changes, and
// yields the view matrix. It also carries the player's vertical motion state
// (velocityY, gravity, jumpSpeed, onGround), which only the player step and the
// jump (player.h) change. Depends on GLM only.
#pragma once

#include <cmath>
#include <cstdint>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

constexpr float kPitchLimit = 89.0f;          // degrees above or below level, when constrained
constexpr float kFovMin = 1.0f;               // degrees, narrowest vertical field of view
constexpr float kFovMax = 90.0f;              // degrees, widest vertical field of view
constexpr float kCameraSpeed = 5.0f;          // world units per second on the ground plane
constexpr float kCameraSensitivity = 0.1f;    // degrees of turn per cursor unit
constexpr float kCameraFov = 90.0f;           // degrees, the field of view at construction
constexpr float kPlayerGravity = -20.0f;      // world units per second squared, on y
constexpr float kPlayerJumpSpeed = 8.0f;      // world units per second, upwards at take-off

// Directions of Camera::ProcessKeyboard, all on the ground plane.
enum Camera_Movement : int {
    FORWARD,   // along the horizontal part of front
    BACKWARD,  // against the horizontal part of front
    LEFT,      // against the horizontal part of right
    RIGHT,     // along the horizontal part of right
};

class Camera {
public:
    glm::vec3 position;      // eye position, world units; y is the height
    glm::vec3 front;         // unit view direction
    glm::vec3 up;            // unit camera up
    glm::vec3 right;         // unit camera right
    glm::vec3 worldUp;       // the world's up, from which right is derived
    float yaw;               // degrees: 0 looks along +x, -90 along -z; never wrapped
    float pitch;             // degrees, positive looks up
    float movementSpeed;     // world units per second
    float mouseSensitivity;  // degrees per cursor unit
    float fov;               // vertical field of view, degrees, within [kFovMin, kFovMax]
    float velocityY;         // world units per second, positive up; 0 while onGround
    float gravity;           // world units per second squared, acts only in the air
    float jumpSpeed;         // world units per second at take-off
    bool onGround;           // the eye rests at its floor level

    //
    // Camera
    // A camera at position looking along yaw and pitch (degrees), at rest on the ground.
    //
    Camera(glm::vec3 position, glm::vec3 worldUp, float yaw, float pitch)
        : position(position),
          front(0.0f),
          up(0.0f),
          right(0.0f),
          worldUp(worldUp),
          yaw(yaw),
          pitch(pitch),
          movementSpeed(kCameraSpeed),
          mouseSensitivity(kCameraSensitivity),
          fov(kCameraFov),
          velocityY(0.0f),
          gravity(kPlayerGravity),
          jumpSpeed(kPlayerJumpSpeed),
          onGround(true)
    {
        updateCameraVectors();
    }

    //
    // ProcessKeyboard
    // Walk in direction for dt seconds on the ground plane: full speed at any
    // pitch, y never changes, nothing blocks the way.
    //
    void ProcessKeyboard(Camera_Movement direction, float dt)
    {
        const float velocity = movementSpeed * dt;
        const glm::vec3 flatFront = glm::normalize(glm::vec3(front.x, 0.0f, front.z));
        const glm::vec3 flatRight = glm::normalize(glm::vec3(right.x, 0.0f, right.z));
        if (direction == FORWARD)
            position += flatFront * velocity;
        if (direction == BACKWARD)
            position -= flatFront * velocity;
        if (direction == LEFT)
            position -= flatRight * velocity;
        if (direction == RIGHT)
            position += flatRight * velocity;
    }

    //
    // ProcessMouseMovement
    // Turn by a cursor offset (dy positive upwards); a nonzero constrainPitch keeps
    // pitch within +-kPitchLimit so the view never flips over the vertical.
    //
    void ProcessMouseMovement(float dx, float dy, std::uint8_t constrainPitch)
    {
        dx *= mouseSensitivity;
        dy *= mouseSensitivity;
        yaw += dx;
        pitch += dy;
        if (constrainPitch) {
            if (pitch > kPitchLimit)
                pitch = kPitchLimit;
            if (pitch < -kPitchLimit)
                pitch = -kPitchLimit;
        }
        updateCameraVectors();
    }

    //
    // ProcessMouseScroll
    // Zoom: a forward (positive) scroll narrows the field of view, within its bounds.
    //
    void ProcessMouseScroll(float offset)
    {
        fov -= offset;
        if (fov < kFovMin)
            fov = kFovMin;
        if (fov > kFovMax)
            fov = kFovMax;
    }

    //
    // GetViewMatrix
    // The right-handed view matrix of the eye, looking along front.
    //
    glm::mat4 GetViewMatrix() const
    {
        return glm::lookAt(position, position + front, up);
    }

    //
    // updateCameraVectors
    // Re-derive the unit basis from yaw, pitch and worldUp after a change of angle.
    //
    void updateCameraVectors()
    {
        // The trigonometry runs in double on the single-precision radians.
        const double yawRad = glm::radians(yaw);
        const double pitchRad = glm::radians(pitch);
        const glm::vec3 direction(static_cast<float>(std::cos(yawRad) * std::cos(pitchRad)),
                                  static_cast<float>(std::sin(pitchRad)),
                                  static_cast<float>(std::sin(yawRad) * std::cos(pitchRad)));
        front = glm::normalize(direction);
        right = glm::normalize(glm::cross(front, worldUp));
        up = glm::normalize(glm::cross(right, front));
    }
};

// The one eye of the process, built before main: at (1, 1, 1) looking along -z.
extern Camera camera;
