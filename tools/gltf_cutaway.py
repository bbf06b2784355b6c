# gltf_cutaway.py: a picture of an exported level as Blender imports it, cut open.
#
#   blender -b --factory-startup -P tools/gltf_cutaway.py -- LEVEL.glb OUT.png
#
# Imports LEVEL.glb (written by sectormap gltf) with Blender's own glTF importer,
# takes away every sector's ceiling (the faces at the height its "ceiling" extra
# names, which the importer keeps as a custom property), and renders the rest from
# above the south-east under a low sun with Cycles, as OUT.png. The start node is
# marked by a small red cone pointing the way the view starts.
import math
import sys

import bmesh
import bpy
import numpy

# Debian 12's Blender 3.4 importer still uses numpy.bool, which numpy 1.24 dropped.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

CEILING_SLACK = 1e-4           # metres: a face this close to the ceiling height is the ceiling
CAMERA_DISTANCE = 2.1          # times the level's size, from its centre
CAMERA_ELEVATION = math.radians(55)
CAMERA_AZIMUTH = math.radians(-65)   # from east (+x) towards south (Blender -y)
PICTURE_SIZE = (900, 560)      # pixels
SAMPLES = 48


def main(glb, out):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=glb)
    scene = bpy.context.scene

    low = [math.inf] * 3
    high = [-math.inf] * 3
    for o in scene.objects:
        if o.type != 'MESH':
            continue
        bm = bmesh.new()
        bm.from_mesh(o.data)
        ceiling = o["ceiling"]
        gone = [f for f in bm.faces
                if abs(f.normal.z) > 0.99 and all(abs(v.co.z - ceiling) < CEILING_SLACK for v in f.verts)]
        bmesh.ops.delete(bm, geom=gone, context='FACES')
        for v in bm.verts:
            for k in range(3):
                low[k] = min(low[k], v.co[k])
                high[k] = max(high[k], v.co[k])
        bm.to_mesh(o.data)
        bm.free()

    # The start: a red cone lying along the empty's +y, which is glTF's -z.
    start = scene.objects["start"]
    bpy.ops.mesh.primitive_cone_add(radius1=0.5, depth=1.4)
    cone = bpy.context.active_object
    cone.parent = start
    cone.rotation_euler = (-math.pi / 2, 0, 0)
    red = bpy.data.materials.new("start")
    red.diffuse_color = (0.84, 0.15, 0.16, 1)
    red.use_nodes = True
    red.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.84, 0.15, 0.16, 1)
    cone.data.materials.append(red)

    # Aim at the middle of the ground plan, at the lowest floor.
    centre = [(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, low[2]]
    size = max(b - a for a, b in zip(low, high))
    target = bpy.data.objects.new("centre", None)
    target.location = centre
    scene.collection.objects.link(target)
    camera = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
    camera.data.lens = 32
    d = CAMERA_DISTANCE * size
    # glTF +z (map +y, south) arrives as Blender -y: the camera stands south-east.
    camera.location = (centre[0] + d * math.cos(CAMERA_ELEVATION) * math.cos(CAMERA_AZIMUTH),
                       centre[1] + d * math.cos(CAMERA_ELEVATION) * math.sin(CAMERA_AZIMUTH),
                       centre[2] + d * math.sin(CAMERA_ELEVATION))
    track = camera.constraints.new('TRACK_TO')
    track.target = target
    track.track_axis = 'TRACK_NEGATIVE_Z'
    track.up_axis = 'UP_Y'
    scene.collection.objects.link(camera)
    scene.camera = camera

    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", 'SUN'))
    sun.data.energy = 3.5
    sun.rotation_euler = (math.radians(20), math.radians(10), 0)
    scene.collection.objects.link(sun)
    world = bpy.data.worlds.new("sky")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.9, 0.92, 0.95, 1)
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.7
    scene.world = world

    scene.render.engine = 'CYCLES'
    scene.cycles.samples = SAMPLES
    scene.cycles.use_denoising = False
    scene.view_settings.view_transform = 'Standard'
    scene.render.resolution_x, scene.render.resolution_y = PICTURE_SIZE
    scene.render.filepath = out
    bpy.ops.render.render(write_still=True)


if __name__ == "__main__":
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(args) != 2:
        sys.exit("usage: blender -b --factory-startup -P tools/gltf_cutaway.py -- LEVEL.glb OUT.png")
    main(args[0], args[1])
