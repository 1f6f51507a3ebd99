/*
 * Checks Quaternion's rotation of vectors, Euler conversion, composition, blending and aiming.
 * ReferenceRotate gives a second opinion on rotated vectors, worked out in double. The Euler tests
 * convert angles to a quaternion and back, then use InRange360 for the range and AngleTripleError
 * or ApproxEqual for the value, since several angle triples can name one rotation. Right-angle
 * results are compared exactly, other results mostly within a tolerance. The tests keep no shared
 * state, except that one hooks the log and has to unhook itself.
 */
#include "platform/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/math/random.h"

namespace lapdash {
namespace {

// Rotates v by q with the textbook q v q* formula in double, independent of Quaternion's own
// matrix path and its snapping.
Vector3 ReferenceRotate(Quaternion q, Vector3 v) {
  // Widening to double keeps the reference's own rounding well below the tolerances it is used
  // with. The formula holds for unit quaternions only, so callers must pass a normalized q.
  double ux = q.x, uy = q.y, uz = q.z, w = q.w;
  double vx = v.x, vy = v.y, vz = v.z;
  // t = 2 (u x v); v' = v + w t + u x t
  double tx = 2 * (uy * vz - uz * vy), ty = 2 * (uz * vx - ux * vz), tz = 2 * (ux * vy - uy * vx);
  return {static_cast<float>(vx + w * tx + (uy * tz - uz * ty)),
          static_cast<float>(vy + w * ty + (uz * tx - ux * tz)),
          static_cast<float>(vz + w * tz + (ux * ty - uy * tx))};
}

// Largest difference between two angle triples, each compared the short way round.
float AngleTripleError(Vector3 a, Vector3 b) {
  // DeltaAngle makes 359.9999 and 0 differ by 0.0001 instead of nearly 360. Note that fmax passes
  // over a NaN operand, so this function alone does not reject NaN angles; InRange360 does.
  return std::fmax(std::fabs(DeltaAngle(a.x, b.x)),
                   std::fmax(std::fabs(DeltaAngle(a.y, b.y)), std::fabs(DeltaAngle(a.z, b.z))));
}

// The range is half-open, so a full turn must read as 0 and never as 360. A NaN component also
// fails, because comparisons with NaN are false.
bool InRange360(Vector3 e) {
  return e.x >= 0 && e.x < 360 && e.y >= 0 && e.y < 360 && e.z >= 0 && e.z < 360;
}

TEST(QuaternionTest, EulerReadsBackInZeroTo360) {
  struct Case {
    Vector3 in, expected;
    float tolerance;  // degrees; 0 means exactly
  };
  // Inputs may lie outside one turn: 450 reads as 450 - 360 = 90, and -30 as 330. In the gimbal
  // lock rows only a combination of yaw and roll survives: yaw 30 and roll 20 read as 30 - 20 = 10
  // at pitch 90, and as 30 + 20 = 50 at pitch -90.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0},
      {{0, 90, 0}, {0, 90, 0}, 0},
      {{0, -90, 0}, {0, 270, 0}, 0},
      {{0, 180, 0}, {0, 180, 0}, 0},
      {{0, 450, 0}, {0, 90, 0}, 0},
      {{-30, 0, 0}, {330, 0, 0}, 1e-4f},
      {{0, 0, 90}, {0, 0, 90}, 0},
      {{30, 45, 60}, {30, 45, 60}, 1e-4f},
      {{10, -20, -30}, {10, 340, 330}, 1e-4f},
      {{-45, 135, 200}, {315, 135, 200}, 1e-4f},
      // Tiny negative angles read 0, not 359.9999.
      {{0, -0.00001f, 0}, {0, 0, 0}, 0},
      {{-0.00002f, 0, -0.00001f}, {0, 0, 0}, 0},
      // Pitch past 90 is the same rotation as pitch below 90 turned round.
      {{120, 0, 0}, {60, 180, 180}, 1e-4f},
      {{180, 0, 0}, {0, 180, 180}, 1e-4f},
      // Gimbal lock: roll folds into yaw (minus at pitch 90, plus at pitch -90).
      {{90, 0, 0}, {90, 0, 0}, 0},
      {{90, 30, 0}, {90, 30, 0}, 1e-4f},
      {{90, 30, 20}, {90, 10, 0}, 1e-4f},
      {{-90, 30, 20}, {270, 50, 0}, 1e-4f},
      {{270, 0, 0}, {270, 0, 0}, 0},
      // Near gimbal lock every angle is still recovered.
      {{89.9f, 30, 20}, {89.9f, 30, 20}, 0.01f},
      {{-89.9f, 200, 10}, {270.1f, 200, 10}, 0.01f},
      {{88, 300, 340}, {88, 300, 340}, 1e-3f},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::Euler(c.in);
    Vector3 e = q.EulerAngles();
    std::string label = c.in.ToString() + " read back as " + e.ToString();
    EXPECT_TRUE(InRange360(e)) << label;
    // Exact rows compare the angles directly; the others allow for wrap-around, so an angle just
    // below 360 may stand for 0.
    if (c.tolerance == 0) {
      EXPECT_EQ(e, c.expected) << label;
    } else {
      EXPECT_LE(AngleTripleError(e, c.expected), c.tolerance) << label;
    }
    // Negative zero equals 0 under ==, so the printed text is compared too, to reject a stray
    // minus sign.
    if (c.expected == Vector3::Zero()) {
      EXPECT_EQ(e.ToString(), "(0, 0, 0)") << label;
    }
    // Whatever the angles, they must name the same rotation.
    EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::Euler(e), q, 1e-3f)) << label;
  }
}

TEST(QuaternionTest, RandomRotationsSurviveTheEulerRoundTrip) {
  // The fixed seed gives the same sequence in each run, so a failing rotation can be reproduced.
  Random random(7);
  for (int i = 0; i < 2000; ++i) {
    // Unit quaternions drawn from any direction, including pitches right next to +-90.
    Quaternion q = Quaternion(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f),
                              random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f))
                       .Normalized();
    Vector3 e = q.EulerAngles();
    // ASSERT ends the test at the first bad rotation, which avoids thousands of repeated messages.
    ASSERT_TRUE(InRange360(e)) << q.ToString();
    ASSERT_TRUE(Quaternion::ApproxEqual(Quaternion::Euler(e), q, 2e-3f))
        << q.ToString() << " -> " << e.ToString();
  }
  // These pitches close in on both poles, where yaw and roll merge. At exactly 90, yaw 123 and
  // roll 45 act only through their difference of 78, so the rotations are compared and not the
  // angles.
  for (float pitch : {89.0f, 89.99f, 89.999f, 89.9999f, 90.0f, -89.999f, -89.99999f}) {
    Quaternion q = Quaternion::Euler(pitch, 123, 45);
    Vector3 e = q.EulerAngles();
    EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::Euler(e), q, 2e-3f))
        << pitch << " -> " << e.ToString();
  }
}

TEST(QuaternionTest, YawPitchRollTurnTheAxesTheLeftHandedWay) {
  // Exact equality on purpose: physics takes these as box face normals.
  EXPECT_EQ(Quaternion::Euler(0, 90, 0) * Vector3::Forward(), Vector3::Right());
  // The direction getters must agree exactly with multiplying the matching axis.
  EXPECT_EQ(Quaternion::Euler(0, 90, 0).Forward(), Vector3::Right());
  EXPECT_EQ(Quaternion::Euler(0, -90, 0).Forward(), Vector3::Left());
  EXPECT_EQ(Quaternion::Euler(90, 0, 0) * Vector3::Forward(), Vector3::Down());
  EXPECT_EQ(Quaternion::Euler(0, 0, 90) * Vector3::Right(), Vector3::Up());
  EXPECT_EQ(Quaternion::Euler(0, 0, 90).Up(), Vector3::Left());
  EXPECT_EQ(Quaternion::AngleAxis(90, Vector3::Up()) * Vector3::Forward(), Vector3::Right());
}

// Five steps per angle, from -90 to 270, give 125 rotations, each applied to three axes.
TEST(QuaternionTest, EveryRightAngleEulerMapsAxesToExactAxes) {
  const Vector3 axes[] = {Vector3::Right(), Vector3::Up(), Vector3::Forward()};
  for (int i = -1; i < 4; ++i) {
    for (int j = -1; j < 4; ++j) {
      for (int k = -1; k < 4; ++k) {
        Quaternion q = Quaternion::Euler(i * 90.0f, j * 90.0f, k * 90.0f);
        for (Vector3 axis : axes) {
          Vector3 r = q * axis;
          Vector3 ref = ReferenceRotate(q, axis);
          std::string label =
              fmt::format("({}, {}, {}) * {} = {}", i * 90, j * 90, k * 90, axis, r);
          // This check has to accompany the exact one below, which by itself would accept the
          // wrong axis or even a zero vector.
          EXPECT_TRUE(Vector3::ApproxEqual(r, ref, 1e-5f)) << label;
          for (int c = 0; c < 3; ++c) {
            // Each component must be exactly 0, 1 or -1. A remainder such as 1e-8 would pass the
            // tolerance above but fails here.
            EXPECT_TRUE(r[c] == 0.0f || r[c] == 1.0f || r[c] == -1.0f) << label;
          }
        }
      }
    }
  }
}

TEST(QuaternionTest, GeneralRotationsMatchTheTextbookFormula) {
  Random random(11);
  for (int i = 0; i < 500; ++i) {
    // The angles cover a full turn on each axis and the vectors are not unit length, so the test
    // also shows that length is kept.
    Quaternion q = Quaternion::Euler(random.Range(0.0f, 360.0f), random.Range(0.0f, 360.0f),
                                     random.Range(0.0f, 360.0f));
    Vector3 v(random.Range(-5.0f, 5.0f), random.Range(-5.0f, 5.0f), random.Range(-5.0f, 5.0f));
    ASSERT_TRUE(Vector3::ApproxEqual(q * v, ReferenceRotate(q, v), 1e-5f)) << q.ToString();
  }
  // A rotation a hair off a right angle is not snapped.
  Quaternion nearly = Quaternion::Euler(0, 90.01f, 0);
  // At yaw 90.01 the turned forward vector has z of about -0.00017. Snapping that to 0 would make
  // slow turns stick at right angles.
  EXPECT_NE(nearly * Vector3::Forward(), Vector3::Right());
  EXPECT_TRUE(Vector3::ApproxEqual(nearly * Vector3::Forward(),
                                   ReferenceRotate(nearly, Vector3::Forward()), 1e-6f));
}

TEST(QuaternionTest, CompositionAppliesTheRightOperandFirst) {
  Quaternion yaw = Quaternion::Euler(0, 90, 0);
  Quaternion pitch = Quaternion::Euler(90, 0, 0);
  // Pitch first turns up to forward, then yaw turns forward to right.
  EXPECT_EQ((yaw * pitch) * Vector3::Up(), Vector3::Right());
  // Yaw first leaves up alone, then pitch turns it to forward.
  EXPECT_EQ((pitch * yaw) * Vector3::Up(), Vector3::Forward());

  // Euler applies z, then x, then y.
  Quaternion composed = Quaternion::AngleAxis(40, Vector3::Up()) *
                        Quaternion::AngleAxis(30, Vector3::Right()) *
                        Quaternion::AngleAxis(50, Vector3::Forward());
  // The product reads from right to left: roll 50 acts first, then pitch 30, then yaw 40. Euler
  // takes its arguments in x, y, z order, which is not the order in which they are applied.
  EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::Euler(30, 40, 50), composed, 1e-4f));
  Vector3 v(0.3f, -2, 1.5f);
  // Combining two rotations and then applying the result must match applying them one after the
  // other.
  EXPECT_TRUE(Vector3::ApproxEqual((yaw * pitch) * v, yaw * (pitch * v)));
}

TEST(QuaternionTest, InverseUndoesTheRotation) {
  Quaternion q = Quaternion::Euler(25, 130, -70);
  Vector3 v(1, 2, 3);
  EXPECT_TRUE(Vector3::ApproxEqual(q.Inverse() * (q * v), v));
  EXPECT_TRUE(Quaternion::ApproxEqual(q * q.Inverse(), Quaternion::Identity()));
  // A non-unit quaternion inverts to its true inverse, not just the conjugate.
  Quaternion scaled(q.x * 2, q.y * 2, q.z * 2, q.w * 2);
  // Doubling the components makes the squared length 4. Multiplying by the conjugate alone would
  // give w = 4; dividing by the squared length brings it back to 1.
  Quaternion product = scaled * scaled.Inverse();
  EXPECT_NEAR(product.w, 1.0f, 1e-6f);
  EXPECT_NEAR(product.x * product.x + product.y * product.y + product.z * product.z, 0.0f, 1e-10f);
}

TEST(QuaternionTest, NormalizedFallsBackToIdentity) {
  EXPECT_EQ(Quaternion(0, 0, 0, 2).Normalized(), Quaternion::Identity());
  EXPECT_EQ(Quaternion(0, 0, 0, 0).Normalized(), Quaternion::Identity());
  // A length of 1e-6 counts as zero. Dividing by it would give (1, 0, 0, 0), half a turn about x,
  // made out of what is probably rounding noise.
  EXPECT_EQ(Quaternion(1e-6f, 0, 0, 0).Normalized(), Quaternion::Identity());
  // The length is sqrt(4) = 2, so each component becomes 0.5.
  Quaternion n = Quaternion(1, 1, 1, 1).Normalized();
  EXPECT_FLOAT_EQ(n.x, 0.5f);
  EXPECT_FLOAT_EQ(n.w, 0.5f);
}

TEST(QuaternionTest, AngleAxisNormalizesTheAxis) {
  EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::AngleAxis(30, {0, 5, 0}),
                                      Quaternion::Euler(0, 30, 0), 1e-5f));
  // A zero axis has no direction to normalize, so the result is no rotation, whatever the angle.
  EXPECT_EQ(Quaternion::AngleAxis(30, Vector3::Zero()), Quaternion::Identity());
  Quaternion diagonal = Quaternion::AngleAxis(120, {1, 1, 1});
  // A third of a turn about the diagonal cycles the axes.
  EXPECT_TRUE(Vector3::ApproxEqual(diagonal * Vector3::Right(), Vector3::Up()));
  EXPECT_TRUE(Vector3::ApproxEqual(diagonal * Vector3::Up(), Vector3::Forward()));
}

TEST(QuaternionTest, LookRotationFacesTheDirectionWithUpKeptUp) {
  EXPECT_EQ(Quaternion::LookRotation(Vector3::Right()) * Vector3::Forward(), Vector3::Right());
  EXPECT_EQ(Quaternion::LookRotation(Vector3::Back()).Up(), Vector3::Up());
  EXPECT_TRUE(
      Vector3::ApproxEqual(Quaternion::LookRotation(Vector3::Right()).EulerAngles(), {0, 90, 0}));

  // None of these directions is unit length, and the third points almost straight down, close to
  // the case where up gives no guidance.
  const Vector3 directions[] = {{1, 2, 3}, {-4, 0.5f, -1}, {0, -1, 0.01f}, {3, 0, -3}};
  for (Vector3 d : directions) {
    Quaternion q = Quaternion::LookRotation(d, Vector3::Up());
    std::string label = d.ToString();
    EXPECT_TRUE(Vector3::ApproxEqual(q.Forward(), d.Normalized())) << label;
    // A right axis square to world up means the view has no roll.
    EXPECT_NEAR(Vector3::Dot(q.Right(), Vector3::Up()), 0.0f, 1e-5f) << label;
    // An upside-down view would also have a level right axis, so the sign of up is needed to rule
    // it out.
    EXPECT_GT(q.Up().y, 0.0f) << label;
  }
  // Up along the view direction: any roll will do, but forward must still be right.
  Quaternion straightUp = Quaternion::LookRotation(Vector3::Up(), Vector3::Up());
  EXPECT_TRUE(Vector3::ApproxEqual(straightUp.Forward(), Vector3::Up()));
}

TEST(QuaternionTest, LookRotationOfZeroLogsAndGivesIdentity) {
  std::vector<std::string> errors;
  // The sink holds a reference to the local errors vector, so it must be removed before that
  // vector goes out of scope.
  int sink = AddLogSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Error) errors.emplace_back(text);
  });
  Quaternion q = Quaternion::LookRotation(Vector3::Zero());
  // Removal comes before the ASSERT, which returns early on failure and would otherwise leave the
  // sink registered.
  RemoveLogSink(sink);
  EXPECT_EQ(q, Quaternion::Identity());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("LookRotation"), std::string::npos);
}

TEST(QuaternionTest, FromToRotationTurnsOneDirectionOntoAnother) {
  // The third and fourth pairs are exact opposites, whose cross product is zero and gives no axis;
  // any perpendicular axis will do. The last pair is already parallel and needs no turn.
  const Vector3 pairs[][2] = {{{1, 0, 0}, {0, 1, 0}},
                              {{1, 2, 3}, {-3, 0, 1}},
                              {{0, 0, 1}, {0, 0, -1}},
                              {{0, 1, 0}, {0, -2, 0}},
                              {{2, 2, 0}, {1, 1, 0}}};
  for (const auto& p : pairs) {
    Quaternion q = Quaternion::FromToRotation(p[0], p[1]);
    EXPECT_TRUE(Vector3::ApproxEqual(q * p[0].Normalized(), p[1].Normalized()))
        << p[0].ToString() << " -> " << p[1].ToString();
    // Landing on the target is not enough, since an extra spin about it would go unnoticed.
    // Matching the angle between the vectors proves that the turn is the shortest one.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), q), Vector3::Angle(p[0], p[1]), 1e-3f);
  }
}

TEST(QuaternionTest, AngleTreatsQAndMinusQAsTheSame) {
  Quaternion q = Quaternion::Euler(0, 90, 0);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), q), 90.0f, 1e-4f);
  EXPECT_EQ(Quaternion::Angle(q, Quaternion(-q.x, -q.y, -q.z, -q.w)), 0.0f);
  // The cosine of half of 0.01 degrees rounds to 1 in float, so an angle taken from that cosine
  // alone would read 0.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 0, 0.01f)), 0.01f,
              1e-5f);
  // A yaw of 270 is reached by turning 90 the other way, so the angle stays within 180.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 270, 0)), 90.0f,
              1e-4f);
}

TEST(QuaternionTest, SlerpTakesTheShortArcAndClampsT) {
  Quaternion a = Quaternion::Identity();
  Quaternion b = Quaternion::Euler(0, 90, 0);
  EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
  EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::Slerp(a, b, 2.0f), b));
  EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::Slerp(a, b, -1.0f), a));
  // Without the clamp, t = 2 carries the 90 degree arc on to 180.
  EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::SlerpUnclamped(a, b, 2.0f),
                                      Quaternion::Euler(0, 180, 0)));
  // Yaw 350 is 10 degrees away the short way, not 350.
  Quaternion far = Quaternion::Euler(0, 350, 0);
  EXPECT_TRUE(
      Quaternion::ApproxEqual(Quaternion::Slerp(a, far, 0.5f), Quaternion::Euler(0, -5, 0)));
  // The negated quaternion is the same rotation, but its dot product with a is negative. Blending
  // without a sign flip would take the 270 degree way round, and a quarter of it would give yaw
  // -67.5 instead of 22.5.
  Quaternion negated(-b.x, -b.y, -b.z, -b.w);
  EXPECT_TRUE(Quaternion::ApproxEqual(Quaternion::Slerp(a, negated, 0.25f),
                                      Quaternion::Euler(0, 22.5f, 0)));
  // Nearly equal rotations blend without dividing by a vanishing sine.
  Quaternion close = Quaternion::Euler(0, 0.001f, 0);
  Quaternion mid = Quaternion::Slerp(a, close, 0.5f);
  EXPECT_TRUE(std::isfinite(mid.w));
  EXPECT_TRUE(Quaternion::ApproxEqual(mid, Quaternion::Euler(0, 0.0005f, 0), 1e-5f));
}

TEST(QuaternionTest, RotateTowardsStepsWithoutOvershooting) {
  Quaternion from = Quaternion::Identity();
  Quaternion to = Quaternion::Euler(0, 100, 0);
  Quaternion step = Quaternion::RotateTowards(from, to, 30);
  // The step covers 30 of the 100 degrees between the two.
  EXPECT_NEAR(Quaternion::Angle(from, step), 30.0f, 1e-3f);
  // With 100 degrees left and 150 allowed, the target itself is returned, so exact equality holds
  // and repeated steps can come to rest.
  EXPECT_EQ(Quaternion::RotateTowards(from, to, 150), to);
}

TEST(QuaternionTest, FormatsAsFourComponents) {
  EXPECT_EQ(Quaternion::Identity().ToString(), "(0, 0, 0, 1)");
  // The format spec reaches all four components, so w prints as 1.0 here and as plain 1 without a
  // spec.
  EXPECT_EQ(fmt::format("{:.1f}", Quaternion(0.5f, -0.5f, 0.3f, 1)), "(0.5, -0.5, 0.3, 1.0)");
}

}  // namespace
}  // namespace lapdash
