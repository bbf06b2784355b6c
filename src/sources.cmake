# The sources of the libraries below both shells, listed once: the desktop build
# (src/CMakeLists.txt) and the web build (src/web/CMakeLists.txt) both include this.
# Paths are relative to src/.

# core/: everything that runs without a window: the map store and its file, the
# mesh builder, the sector lookup, the map checks and outline geometry, rooms of
# any shape cut into convex pieces, the edit model (with its edits of rooms and
# walls) and an editor's picking and the start it sets at the eye, the writing of
# a whole file, the camera, the player's and the ball's motion, the playtest body
# and what a player reaches, the
# frame, the sphere generator, the surfaces of a map (its textures and light) and
# the reading of their images, the default data directory.
set(SECTORWALK_CORE_SOURCES
  core/map_file.cpp
  core/level.cpp
  core/map_mesh.cpp
  core/sector_lookup.cpp
  core/map_index.cpp
  core/sector_pairs.cpp
  core/map_cull.cpp
  core/map_checks.cpp
  core/outline.cpp
  core/number_text.cpp
  core/map_text.cpp
  core/map_edits.cpp
  core/room_outline.cpp
  core/room_edits.cpp
  core/selection_edits.cpp
  core/wall_edits.cpp
  core/map_document.cpp
  core/map_grid.cpp
  core/edit_command.cpp
  core/file_write.cpp
  core/map_pick.cpp
  core/plan_view.cpp
  core/start_at_eye.cpp
  core/camera.cpp
  core/player.cpp
  core/body.cpp
  core/reachability.cpp
  core/frame.cpp
  core/ball.cpp
  core/sphere.cpp
  core/render_scale.cpp
  core/map_surfaces.cpp
  core/texture_image.cpp
  core/texture_catalog.cpp
  core/surface_mesh.cpp
  core/data_directory.cpp)

# viewer/: the GL drawing both shells share: the running viewer's session, the
# scene's resources and its frame, the wire-frame drawing, the shader program,
# the texture array and vertex buffer of a map's surfaces.
set(SECTORWALK_VIEWER_SOURCES
  viewer/session.cpp
  viewer/scene.cpp
  viewer/wireframe.cpp
  viewer/surfaces.cpp)
