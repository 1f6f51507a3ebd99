// Color: linear RGBA colours for materials, sprites, text and particles.
#pragma once

#include <fmt/format.h>

#include "platform/math/mathf.h"

namespace lapdash {

// An RGBA colour with float channels, 0 to 1 (a is opacity: 1 opaque, 0 invisible).
struct Color {
  float r = 0;  // red
  float g = 0;  // green
  float b = 0;  // blue
  float a = 1;  // opacity

  // Opaque black.
  constexpr Color() = default;
  // A colour from its channels; opaque unless alpha is given.
  constexpr Color(float rIn, float gIn, float bIn, float aIn = 1.0f)
      : r(rIn), g(gIn), b(bIn), a(aIn) {}

  // Channelwise sum.
  friend constexpr Color operator+(Color p, Color q) {
    return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a};
  }
  // Channelwise difference.
  friend constexpr Color operator-(Color p, Color q) {
    return {p.r - q.r, p.g - q.g, p.b - q.b, p.a - q.a};
  }
  // Channelwise product (tinting one colour by another).
  friend constexpr Color operator*(Color p, Color q) {
    return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a};
  }
  // All four channels scaled by s.
  friend constexpr Color operator*(Color p, float s) {
    return {p.r * s, p.g * s, p.b * s, p.a * s};
  }
  // All four channels scaled by s.
  friend constexpr Color operator*(float s, Color p) { return p * s; }

  // Exact channelwise equality.
  friend constexpr bool operator==(Color p, Color q) {
    return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
  }
  // Exact channelwise inequality.
  friend constexpr bool operator!=(Color p, Color q) { return !(p == q); }

  // Interpolates from p to q by t clamped to [0, 1]; t = 1 gives q exactly.
  static constexpr Color Lerp(Color p, Color q, float t) {
    return {lapdash::Lerp(p.r, q.r, t), lapdash::Lerp(p.g, q.g, t), lapdash::Lerp(p.b, q.b, t),
            lapdash::Lerp(p.a, q.a, t)};
  }
  // Interpolates from p to q by t without clamping t.
  static constexpr Color LerpUnclamped(Color p, Color q, float t) { return p + (q - p) * t; }

  // This colour with opacity alpha.
  constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

  // Opaque white (1, 1, 1, 1).
  static constexpr Color White() { return {1, 1, 1, 1}; }
  // Opaque black (0, 0, 0, 1).
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  // Fully transparent black (0, 0, 0, 0).
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  // Opaque red (1, 0, 0, 1).
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  // Opaque green (0, 1, 0, 1).
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  // Opaque blue (0, 0, 1, 1).
  static constexpr Color Blue() { return {0, 0, 1, 1}; }
  // Opaque yellow (1, 1, 0, 1).
  static constexpr Color Yellow() { return {1, 1, 0, 1}; }
  // Opaque mid grey (0.5, 0.5, 0.5, 1).
  static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }
};

}  // namespace lapdash

// Formats a Color as "RGBA(r, g, b, a)"; a float format applies to each channel.
template <>
struct fmt::formatter<lapdash::Color> : fmt::formatter<float> {
  template <typename FormatContext>
  auto format(const lapdash::Color& c, FormatContext& ctx) const -> decltype(ctx.out()) {
    const float parts[4] = {c.r, c.g, c.b, c.a};
    auto out = fmt::format_to(ctx.out(), "RGBA");
    for (int i = 0; i < 4; ++i) {
      *out++ = i == 0 ? '(' : ',';
      if (i > 0) *out++ = ' ';
      ctx.advance_to(out);
      out = fmt::formatter<float>::format(parts[i], ctx);
    }
    *out++ = ')';
    return out;
  }
};
