// The global camera: the player's start, standing in the first room looking along -z.
#include "core/camera.h"

namespace {
const glm::vec3 kStartPosition(1.0f, 1.0f, 1.0f);  // world units
const glm::vec3 kWorldUp(0.0f, 1.0f, 0.0f);
constexpr float kStartYaw = -90.0f;   // degrees: looking along -z
constexpr float kStartPitch = 0.0f;   // degrees: level
}  // namespace

Camera camera(kStartPosition, kWorldUp, kStartYaw, kStartPitch);
