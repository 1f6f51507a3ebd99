// The shader programs' sources: each body is written once in the GLSL subset that desktop GL 3.3
// core and GLES 3 share, and gets its version line when compiled.
#pragma once

#include <string>
#include <string_view>

namespace lapdash {

// The first lines of a shader: "#version 330 core" on desktop, "#version 300 es" and a default
// float precision on GLES.
std::string ShaderSource(bool gles, std::string_view body);

// Lit, opaque surfaces: world-space vertices with a normal and a colour; one directional light,
// ambient light and linear distance fog.
extern const char* const kLitVertexShader;
// The fragment half of the lit program.
extern const char* const kLitFragmentShader;
// Textured, tinted, alpha-blended triangles (sprites, shadows, particles, UI).
extern const char* const kBlendVertexShader;
// The fragment half of the blended program.
extern const char* const kBlendFragmentShader;

}  // namespace lapdash
