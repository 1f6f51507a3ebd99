#include "platform/render/mesh_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <map>
#include <tuple>

#include "platform/core/transform.h"

namespace lapdash {
namespace {

constexpr float kPi = 3.14159265358979f;

// How finely the round meshes are cut at each level of detail.
struct Detail {
  int segments;  // around curved meshes
  int rings;     // from pole to pole of a sphere (even: the capsule splits it)
};
constexpr Detail kDetail[kMeshLods] = {{16, 8}, {8, 4}, {6, 2}};

Vector3 Normalize(Vector3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0 ? Vector3{v.x / length, v.y / length, v.z / length} : v;
}

Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A flat triangle: its normal is the face's.
void FlatTriangle(std::vector<MeshVertex>& out, Vector3 a, Vector3 b, Vector3 c) {
  const Vector3 n = Normalize(Cross(b - a, c - a));
  out.push_back({a, n});
  out.push_back({b, n});
  out.push_back({c, n});
}

// A flat quad a-b-c-d (in order around its edge).
void FlatQuad(std::vector<MeshVertex>& out, Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
  FlatTriangle(out, a, b, c);
  FlatTriangle(out, a, c, d);
}

std::vector<MeshVertex> BuildBox() {
  std::vector<MeshVertex> out;
  const float h = 0.5f;
  auto p = [h](float x, float y, float z) { return Vector3{x * h, y * h, z * h}; };
  // Each face's corners run so that (b - a) x (c - a) points out of the box.
  FlatQuad(out, p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1));      // +x
  FlatQuad(out, p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), p(-1, -1, -1));  // -x
  FlatQuad(out, p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1));      // +y
  FlatQuad(out, p(-1, -1, 1), p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1));  // -y
  FlatQuad(out, p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), p(-1, -1, 1));      // +z
  FlatQuad(out, p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1));  // -z
  return out;
}

std::vector<MeshVertex> BuildWedge() {
  std::vector<MeshVertex> out;
  const Vector3 bl{-0.5f, -0.5f, -0.5f}, br{0.5f, -0.5f, -0.5f};  // low back edge
  const Vector3 fl{-0.5f, -0.5f, 0.5f}, fr{0.5f, -0.5f, 0.5f};    // low front edge
  const Vector3 tl{-0.5f, 0.5f, 0.5f}, tr{0.5f, 0.5f, 0.5f};      // high front edge
  FlatQuad(out, fl, bl, br, fr);                                  // bottom
  FlatQuad(out, fr, tr, tl, fl);                                  // front (z = 0.5)
  FlatQuad(out, bl, tl, tr, br);                                  // slope
  FlatTriangle(out, br, tr, fr);                                  // +x side
  FlatTriangle(out, fl, tl, bl);                                  // -x side
  return out;
}

// A point on a circle of radius 0.5 in the x-z plane at segment i of segments, at height y.
Vector3 Ring(int i, int segments, float y, float radius = 0.5f) {
  const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
  return {std::cos(a) * radius, y, std::sin(a) * radius};
}

// Smooth triangle with given normals.
void SmoothTriangle(std::vector<MeshVertex>& out, MeshVertex a, MeshVertex b, MeshVertex c) {
  // Keep the outward winding whatever order the caller's loops produce.
  if (Vector3::Dot(Cross(b.position - a.position, c.position - a.position), a.normal) < 0) {
    std::swap(b, c);
  }
  out.push_back(a);
  out.push_back(b);
  out.push_back(c);
}

std::vector<MeshVertex> BuildCylinder(int segments) {
  std::vector<MeshVertex> out;
  for (int i = 0; i < segments; ++i) {
    const Vector3 b0 = Ring(i, segments, -1), b1 = Ring(i + 1, segments, -1);
    const Vector3 t0 = Ring(i, segments, 1), t1 = Ring(i + 1, segments, 1);
    const Vector3 n0 = Normalize({b0.x, 0, b0.z}), n1 = Normalize({b1.x, 0, b1.z});
    SmoothTriangle(out, {b0, n0}, {t0, n0}, {t1, n1});
    SmoothTriangle(out, {b0, n0}, {t1, n1}, {b1, n1});
    SmoothTriangle(out, {{0, 1, 0}, {0, 1, 0}}, {t0, {0, 1, 0}}, {t1, {0, 1, 0}});
    SmoothTriangle(out, {{0, -1, 0}, {0, -1, 0}}, {b0, {0, -1, 0}}, {b1, {0, -1, 0}});
  }
  return out;
}

// A sphere of radius 0.5 split at its equator, the halves lifted by +halfGap and -halfGap with a
// band between them (halfGap 0: a sphere; 0.5: the capsule of height 2).
std::vector<MeshVertex> BuildRounded(float halfGap, Detail detail) {
  const int segments = detail.segments, rings = detail.rings;
  struct Row {
    int ring;    // 0 at the top pole, kRings at the bottom one
    float lift;  // how far the row is moved along y
  };
  std::vector<Row> rows;
  for (int ring = 0; ring <= rings / 2; ++ring)
    rows.push_back({ring, halfGap});
  for (int ring = halfGap > 0 ? rings / 2 : rings / 2 + 1; ring <= rings; ++ring)
    rows.push_back({ring, -halfGap});
  auto vertex = [&](Row row, int segment) {
    const float polar = kPi * static_cast<float>(row.ring) / static_cast<float>(rings);
    const Vector3 onSphere =
        Ring(segment, segments, std::cos(polar) * 0.5f, std::sin(polar) * 0.5f);
    return MeshVertex{onSphere + Vector3{0, row.lift, 0}, Normalize(onSphere)};
  };
  auto area = [](const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
    const Vector3 n = Cross(b.position - a.position, c.position - a.position);
    return Vector3::Dot(n, n);
  };
  std::vector<MeshVertex> out;
  for (std::size_t j = 0; j + 1 < rows.size(); ++j) {
    for (int s = 0; s < segments; ++s) {
      const MeshVertex a = vertex(rows[j], s), b = vertex(rows[j], s + 1);
      const MeshVertex c = vertex(rows[j + 1], s), d = vertex(rows[j + 1], s + 1);
      // The pole rows collapse to a point: drop the triangles with no area there.
      if (area(a, c, b) > 1e-12f) SmoothTriangle(out, a, c, b);
      if (area(b, c, d) > 1e-12f) SmoothTriangle(out, b, c, d);
    }
  }
  return out;
}

std::vector<MeshVertex> Build(MeshKind kind, Detail detail) {
  switch (kind) {
    case MeshKind::Box:
      return BuildBox();
    case MeshKind::Wedge:
      return BuildWedge();
    case MeshKind::Cylinder:
      return BuildCylinder(detail.segments);
    case MeshKind::Capsule:
      return BuildRounded(0.5f, detail);
    case MeshKind::Sphere:
      return BuildRounded(0.0f, detail);
  }
  return BuildBox();
}

constexpr std::size_t kKinds = 5;

// A mesh kind and level of detail as an index into the kept meshes (out of range: the box, the
// nearest level).
std::size_t MeshSlot(MeshKind kind, int lod) {
  const auto k = static_cast<std::size_t>(kind);
  return (k < kKinds ? k : 0) * kMeshLods +
         static_cast<std::size_t>(std::clamp(lod, 0, kMeshLods - 1));
}

}  // namespace

const std::vector<MeshVertex>& MeshTriangles(MeshKind kind, int lod) {
  static const std::array<std::vector<MeshVertex>, kKinds* kMeshLods> meshes = [] {
    std::array<std::vector<MeshVertex>, kKinds * kMeshLods> built;
    for (std::size_t k = 0; k < kKinds; ++k) {
      for (int l = 0; l < kMeshLods; ++l)
        built[MeshSlot(static_cast<MeshKind>(k), l)] = Build(static_cast<MeshKind>(k), kDetail[l]);
    }
    return built;
  }();
  return meshes[MeshSlot(kind, lod)];
}

const IndexedMesh& MeshIndexed(MeshKind kind, int lod) {
  static const std::array<IndexedMesh, kKinds* kMeshLods> meshes = [] {
    std::array<IndexedMesh, kKinds * kMeshLods> built;
    for (std::size_t slot = 0; slot < built.size(); ++slot) {
      // Welding exact duplicates: flat faces share their corners, round surfaces their rings.
      std::map<std::tuple<float, float, float, float, float, float>, std::uint32_t> seen;
      const auto kind = static_cast<MeshKind>(slot / kMeshLods);
      for (const MeshVertex& v : MeshTriangles(kind, static_cast<int>(slot % kMeshLods))) {
        const auto key = std::make_tuple(v.position.x, v.position.y, v.position.z, v.normal.x,
                                         v.normal.y, v.normal.z);
        auto [at, added] =
            seen.emplace(key, static_cast<std::uint32_t>(built[slot].vertices.size()));
        if (added) built[slot].vertices.push_back(v);
        built[slot].indices.push_back(at->second);
      }
    }
    return built;
  }();
  return meshes[MeshSlot(kind, lod)];
}

int MeshLodForPixels(float pixels) {
  // Where a coarser cut moves the outline by under half a pixel (8 segments: 0.08 of the radius,
  // 6 segments: 0.13).
  if (!(pixels < kMeshLodPixels[0])) return 0;
  return pixels >= kMeshLodPixels[1] ? 1 : 2;
}

glm::mat4 WorldMatrix(const Transform& transform) {
  Vector3 right, up, forward;
  transform.LocalRotation().Axes(right, up, forward);
  const Vector3 s = transform.LocalScale();
  const Vector3 p = transform.LocalPosition();
  const glm::mat4 local(right.x * s.x, right.y * s.x, right.z * s.x, 0.0f,        //
                        up.x * s.y, up.y * s.y, up.z * s.y, 0.0f,                 //
                        forward.x * s.z, forward.y * s.z, forward.z * s.z, 0.0f,  //
                        p.x, p.y, p.z, 1.0f);
  if (const Transform* parent = transform.Parent()) return WorldMatrix(*parent) * local;
  return local;
}

std::uint32_t PackColor(Color color) {
  auto byte = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return byte(color.r) | (byte(color.g) << 8) | (byte(color.b) << 16) | (byte(color.a) << 24);
}

void AppendMesh(MeshKind kind, const glm::mat4& world, std::uint32_t packedColor,
                std::vector<LitVertex>& out, std::vector<std::uint32_t>& indices, int lod,
                MaterialKind material) {
  const IndexedMesh& indexed = MeshIndexed(kind, lod);
  const std::vector<MeshVertex>& mesh = indexed.vertices;
  // Normals go through the inverse transpose so that non-uniform scale keeps them upright.
  const glm::mat3 linear(world);
  const glm::mat3 normalMatrix = glm::transpose(glm::inverse(linear));
  const std::size_t start = out.size();
  out.resize(start + mesh.size());
  LitVertex* dst = out.data() + start;
  for (const MeshVertex& v : mesh) {
    const glm::vec3 p =
        linear * glm::vec3(v.position.x, v.position.y, v.position.z) + glm::vec3(world[3]);
    glm::vec3 n = normalMatrix * glm::vec3(v.normal.x, v.normal.y, v.normal.z);
    const float length = glm::length(n);
    if (length > 0) n /= length;
    dst->position[0] = p.x;
    dst->position[1] = p.y;
    dst->position[2] = p.z;
    dst->normal[0] = n.x;
    dst->normal[1] = n.y;
    dst->normal[2] = n.z;
    std::memcpy(dst->color, &packedColor, 4);
    dst->material[0] = static_cast<std::uint8_t>(material);
    dst->material[1] = dst->material[2] = dst->material[3] = 0;
    ++dst;
  }
  const auto base = static_cast<std::uint32_t>(start);
  const std::size_t first = indices.size();
  indices.resize(first + indexed.indices.size());
  for (std::size_t i = 0; i < indexed.indices.size(); ++i)
    indices[first + i] = base + indexed.indices[i];
  // A mirroring transform (an odd number of negative scales) turns the winding inside out;
  // swapping two corners of each triangle keeps front faces front for face culling.
  if (glm::determinant(linear) < 0) {
    for (std::size_t i = first; i + 2 < indices.size(); i += 3)
      std::swap(indices[i + 1], indices[i + 2]);
  }
}

}  // namespace lapdash
