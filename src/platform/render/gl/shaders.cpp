/*
 * Holds the GLSL text of the lit and blend programs. The bodies carry no version line, so one text
 * serves desktop GL and GLES once ShaderSource has put the right header in front.
 */
#include "platform/render/gl/shaders.h"

namespace lapdash {

std::string ShaderSource(bool gles, std::string_view body) {
  // The version line must come before any other code, and GLES fragment shaders have no default
  // float precision, so the GLES header sets one.
  std::string source = gles ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n";
  source.append(body);
  return source;
}

// Positions are used as world coordinates, with no model matrix, so vertices must arrive already
// placed.
const char* const kLitVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
out vec3 vNormal;
out vec4 vColor;
out float vDistance;
void main() {
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
  vNormal = aNormal;
  vColor = aColor;
  vDistance = length(aPosition - uCameraPosition);
}
)";

// Mirrors LitColor() in scene_lighting.cpp.
const char* const kLitFragmentShader = R"(
in vec3 vNormal;
in vec4 vColor;
in float vDistance;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbientColor;
uniform vec3 uFogColor;
uniform vec3 uFog;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  float diffuse = max(dot(n, uToLight), 0.0);
  vec3 lit = vColor.rgb * (uAmbientColor + uLightColor * diffuse);
  float f = uFog.z > 0.5 ? clamp((vDistance - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0) : 0.0;
  fragColor = vec4(min(mix(lit, uFogColor, f), vec3(1.0)), vColor.a);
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
