// The procedural meshes (box, wedge, cylinder, capsule, sphere) and writing them into world
// space vertex lists.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector3.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_backend.h"

namespace lapdash {

class Transform;

// A vertex of a mesh in its own space.
struct MeshVertex {
  Vector3 position;  // units, mesh space
  Vector3 normal;    // unit normal, mesh space
};

// Levels of detail of the round meshes (cylinder, capsule, sphere): 0 has 16 segments around
// and 8 rings from pole to pole, 1 has 8 and 4, 2 has 6 and 2. Box and wedge are the same at
// every level.
inline constexpr int kMeshLods = 3;
// The on-screen size in pixels (a mesh's largest extent) from which levels 0 and 1 are used;
// smaller meshes take level 2.
inline constexpr float kMeshLodPixels[2] = {12.0f, 5.0f};

// The level of detail for a mesh this many pixels across on screen (NaN or infinity: 0).
int MeshLodForPixels(float pixels);

// The triangles of a procedural mesh (three vertices each) at a level of detail, built once and
// kept.
const std::vector<MeshVertex>& MeshTriangles(MeshKind kind, int lod = 0);

// A procedural mesh with its shared vertices welded: vertices and triangle indices into them.
struct IndexedMesh {
  std::vector<MeshVertex> vertices;    // each distinct position and normal once
  std::vector<std::uint32_t> indices;  // three per triangle
};

// The welded form of MeshTriangles(kind, lod), built once and kept.
const IndexedMesh& MeshIndexed(MeshKind kind, int lod = 0);

// The object-to-world matrix of a transform and its parents (position, rotation, scale).
glm::mat4 WorldMatrix(const Transform& transform);

// A colour as 0-255 RGBA bytes packed into one value (red in the low byte).
std::uint32_t PackColor(Color color);

// Appends the mesh at a level of detail placed by world, coloured by color, with a material: its
// vertices to vertices and its triangles (indices into vertices) to indices, wound so that (b - a)
// x (c - a) points out of the mesh in world space (also under mirroring scales).
void AppendMesh(MeshKind kind, const glm::mat4& world, std::uint32_t packedColor,
                std::vector<LitVertex>& vertices, std::vector<std::uint32_t>& indices, int lod = 0,
                MaterialKind material = MaterialKind::Plain);

}  // namespace lapdash
