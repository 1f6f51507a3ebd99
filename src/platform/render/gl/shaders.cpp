#include "platform/render/gl/shaders.h"

namespace lapdash {

std::string ShaderSource(bool gles, std::string_view body) {
  // The version line must come before any other code, and GLES fragment shaders have no default
  // float precision, so the GLES header sets one.
  std::string source = gles ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n";
  source.append(body);
  return source;
}

const char* const kLitVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aMaterial;
uniform mat4 uViewProjection;
uniform highp vec3 uCameraPosition;
out vec3 vNormal;
out vec4 vColor;
out float vDistance;
out highp vec3 vWorld;
out float vMaterial;
void main() {
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
  vNormal = aNormal;
  vColor = aColor;
  vDistance = length(aPosition - uCameraPosition);
  vWorld = aPosition;
  vMaterial = aMaterial.x;
}
)";

// Plain surfaces mirror LitColor() in scene_lighting.cpp. The other materials (MaterialKind in
// mesh_renderer.h) change the surface colour by a pattern in world units on the plane the face
// mostly lies in; a pattern fades to its mean where its cells shrink to a few pixels, so far
// pieces do not shimmer.
const char* const kLitFragmentShader = R"(
in vec3 vNormal;
in vec4 vColor;
in float vDistance;
in highp vec3 vWorld;
in float vMaterial;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbientColor;
uniform vec3 uGroundColor;
uniform vec3 uFogColor;
uniform vec3 uFog;
uniform highp vec3 uCameraPosition;
uniform float uTime;
out vec4 fragColor;

float hash(highp vec2 p) {
  highp vec3 p3 = fract(vec3(p.xyx) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}
// 1 on half of every period of q, 0 on the other half, softened over aa (q's change a pixel).
float square(highp float q, float aa) {
  float d = abs(fract(q) - 0.5) - 0.25;
  return clamp(0.5 + d / max(aa, 1e-4), 0.0, 1.0);
}
// 1 on lines of width w (in periods) at whole values of q, softened over aa.
float lines(highp float q, float w, float aa) {
  float d = abs(fract(q + 0.5) - 0.5);
  return 1.0 - clamp((d - w * 0.5) / max(aa, 1e-4) + 0.5, 0.0, 1.0);
}

void main() {
  vec3 n = normalize(vNormal);
  vec3 base = vColor.rgb;
  float m = floor(vMaterial + 0.5);
  float shine = 0.0;
  float opacity = vColor.a;
  // The material is the same over a whole triangle, so every branch on it is taken alike by
  // the pixels shaded together, and derivatives inside it are sound; plain pixels skip it all.
  if (m > 0.5) {
    vec3 a = abs(n);
    highp vec2 uv = a.y > max(a.x, a.z) ? vWorld.xz : (a.x > a.z ? vWorld.zy : vWorld.xy);
    // Derivatives taken here, outside the branches below.
    vec2 duv = fwidth(uv);
    float px = max(duv.x, duv.y);
    highp float diagonal = vWorld.x + vWorld.y + vWorld.z;
    float dDiagonal = fwidth(diagonal);
    if (m < 1.5) {  // water: crossing ripples drifting with time
      float w = sin(uv.x * 1.7 + uTime * 2.1) * sin(uv.y * 2.3 - uTime * 1.7) +
                0.6 * sin((uv.x - uv.y) * 3.3 + uTime * 2.9);
      float crest = smoothstep(0.8, 1.4, w);
      base *= 0.84 + 0.18 * w;
      base = mix(base, vec3(1.0), crest * 0.55);
      opacity = min(1.0, vColor.a + crest * 0.35);  // foam on the crests hides what is below
      n = normalize(n + vec3(0.12 * cos(uv.x * 1.7 + uTime * 2.1), 0.0,
                             0.12 * cos(uv.y * 2.3 - uTime * 1.7)));
      shine = 0.7;
    } else if (m < 2.5) {  // stripes: diagonal bands, one unit apart
      float band = square((uv.x + uv.y) * 0.7, (duv.x + duv.y) * 0.7);
      float detail = 1.0 - smoothstep(0.25, 0.6, px * 0.7);
      base = mix(base, mix(base, vec3(1.0), 0.6), mix(0.5, band, detail));
    } else if (m < 3.5) {  // rope: twisted strands
      float strand = square(diagonal * 3.0, dDiagonal * 3.0);
      float detail = 1.0 - smoothstep(0.25, 0.6, dDiagonal * 3.0);
      base *= mix(0.84, 0.68 + 0.32 * strand, detail);
    } else if (m < 4.5) {  // checker: one-unit squares
      float sx = square(uv.x * 0.5, duv.x * 0.5), sy = square(uv.y * 0.5, duv.y * 0.5);
      float detail = 1.0 - smoothstep(0.25, 0.6, px * 0.5);
      base *= 1.0 - 0.22 * mix(0.5, sx + sy - 2.0 * sx * sy, detail);
    } else if (m < 5.5) {  // brick: one unit by half a unit, every other row shifted
      highp float row = floor(uv.y * 2.0);
      highp float x = uv.x + 0.5 * mod(row, 2.0);
      float mortar = max(lines(uv.y * 2.0, 0.12, duv.y * 2.0), lines(x, 0.06, duv.x));
      float detail = 1.0 - smoothstep(0.2, 0.5, px * 2.0);
      float tint = 0.86 + 0.2 * hash(vec2(floor(x), row));
      vec3 brick = base * mix(0.96, tint, detail);
      base = mix(brick, mix(base, vec3(0.92, 0.9, 0.86), 0.55), mortar * detail);
    } else if (m < 6.5) {  // panel: plates of one and a half units with grooves and bolts
      highp vec2 q = uv / 1.5;
      float groove = max(lines(q.x, 0.04, duv.x / 1.5), lines(q.y, 0.04, duv.y / 1.5));
      vec2 f = abs(fract(q) - 0.5);
      float bolt = 1.0 - smoothstep(0.025, 0.045, length(f - vec2(0.4)));
      float detail = 1.0 - smoothstep(0.1, 0.3, px / 1.5);
      float sheen = 0.94 + 0.1 * fract(q.y);
      base *= mix(1.0, sheen * (1.0 - 0.5 * groove) + 0.35 * bolt, detail);
      shine = 0.25;
    } else if (m < 7.5) {  // wood: planks along the piece with grain
      highp float plank = floor(uv.y / 0.6);
      float seam = lines(uv.y / 0.6, 0.06, duv.y / 0.6);
      float grain = sin(uv.x * 1.3 + hash(vec2(plank, 3.0)) * 40.0 + sin(uv.y * 11.0) * 1.2);
      float detail = 1.0 - smoothstep(0.2, 0.5, px / 0.6);
      float tint = 0.84 + 0.22 * hash(vec2(plank, 7.0));
      base *= mix(0.97, tint * (0.93 + 0.07 * grain) * (1.0 - 0.55 * seam), detail);
    } else if (m < 8.5) {  // metal: brushed, with a highlight
      float streak = hash(vec2(floor(uv.y * 30.0), floor(uv.x * 0.5)));
      float detail = 1.0 - smoothstep(0.01, 0.04, px);
      float sheen = 0.95 + 0.07 * sin(uv.y * 0.9 + uv.x * 0.35);
      base *= sheen + 0.14 * (streak - 0.5) * detail;
      shine = 0.9;
    } else if (m < 9.5) {  // grass: tufts on top, earth on the sides
      float v = 0.6 * hash(floor(uv * 5.0)) + 0.4 * hash(floor(uv * 1.5) + 17.0);
      float detail = 1.0 - smoothstep(0.1, 0.3, px * 5.0);
      vec3 grass = base * mix(1.0, 0.82 + 0.34 * v, detail);
      vec3 earth = mix(base, vec3(0.42, 0.3, 0.2), 0.7) * mix(1.0, 0.9 + 0.2 * v, detail);
      base = mix(earth, grass, smoothstep(0.55, 0.75, n.y));
    } else {  // stone: cobbles in shifted rows with dark gaps
      highp float row = floor(uv.y / 0.7);
      highp float x = uv.x / 0.9 + 0.37 * mod(row, 3.0);
      float gap = max(lines(uv.y / 0.7, 0.1, duv.y / 0.7), lines(x, 0.08, duv.x / 0.9));
      float detail = 1.0 - smoothstep(0.15, 0.4, px / 0.7);
      float tint = 0.86 + 0.2 * hash(vec2(floor(x), row));
      base *= mix(0.93, tint * (1.0 - 0.35 * gap), detail);
    }
  }
  float diffuse = max(dot(n, uToLight), 0.0);
  vec3 ambient = mix(uGroundColor, uAmbientColor, clamp(0.5 + 0.5 * n.y, 0.0, 1.0));
  vec3 lit = base * (ambient + uLightColor * diffuse);
  if (shine > 0.0) {
    vec3 toEye = normalize(uCameraPosition - vWorld);
    float highlight = pow(max(dot(n, normalize(uToLight + toEye)), 0.0), 48.0);
    lit += uLightColor * (shine * highlight);
  }
  float f = uFog.z > 0.5 ? clamp((vDistance - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0) : 0.0;
  fragColor = vec4(min(mix(lit, uFogColor, f), vec3(1.0)), opacity);
}
)";

const char* const kBlendVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
  vUv = aUv;
  vColor = aColor;
}
)";

// Alpha is multiplied too: a texel at 0.5 under a vertex alpha of 0.5 gives 0.25 for blending.
const char* const kBlendFragmentShader = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  fragColor = texture(uTexture, vUv) * vColor;
}
)";

}  // namespace lapdash
