#include "platform/resources/svg_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

namespace zentik {

std::ostream& operator<<(std::ostream& os, const PathCommand& c) {
  static const char* names[] = {"move", "line", "cubic", "close"};
  os << names[static_cast<int>(c.verb)];
  const int n = c.verb == PathVerb::cubic ? 3 : c.verb == PathVerb::close ? 0 : 1;
  for (int i = 0; i < n; ++i) os << " (" << c.points[i].x << ", " << c.points[i].y << ")";
  return os;
}

namespace {

using Commands = std::vector<PathCommand>;

PathCommand move(double x, double y) { return {PathVerb::move, {{{x, y}}}}; }
PathCommand line(double x, double y) { return {PathVerb::line, {{{x, y}}}}; }
PathCommand cubic(PathPoint a, PathPoint b, PathPoint c) { return {PathVerb::cubic, {a, b, c}}; }
const PathCommand close{PathVerb::close};

void expectNear(const Commands& got, const Commands& want) {
  ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].verb, want[i].verb) << "command " << i;
    for (int p = 0; p < 3; ++p) {
      EXPECT_NEAR(got[i].points[p].x, want[i].points[p].x, 1e-9) << "command " << i << " point " << p;
      EXPECT_NEAR(got[i].points[p].y, want[i].points[p].y, 1e-9) << "command " << i << " point " << p;
    }
  }
}

TEST(SvgPath, ReadsEveryStraightAndCurvedCommand) {
  const struct {
    const char* data;
    Commands want;
  } cases[] = {
      {"", {}},
      {"  \n", {}},
      {"M10,20L30,40", {move(10, 20), line(30, 40)}},
      {"m10,20 l5,5", {move(10, 20), line(15, 25)}},
      // Pairs after a move are lines, relative after a relative move.
      {"M0,0 10,0 10,10", {move(0, 0), line(10, 0), line(10, 10)}},
      {"m1,1 2,2", {move(1, 1), line(3, 3)}},
      {"M1,1 L2,2 3,3", {move(1, 1), line(2, 2), line(3, 3)}},
      // A second move in one command list starts a second subpath relative to the first.
      {"m1,1 m2,2", {move(1, 1), move(3, 3)}},
      {"M1,2H5V7h-1v-2", {move(1, 2), line(5, 2), line(5, 7), line(4, 7), line(4, 5)}},
      {"M1 2h1 2", {move(1, 2), line(2, 2), line(4, 2)}},
      // Number forms: signs and points as separators, exponents, '+'.
      {"M.5.5-1e1,2E-1", {move(0.5, 0.5), line(-10, 0.2)}},
      {"M+1 -2l3e+1-0", {move(1, -2), line(31, -2)}},
      {"M0,0\tL\n1\r,\f2", {move(0, 0), line(1, 2)}},
      // After a close, drawing starts again where the closed subpath began.
      {"m10,10 l5,0 z l0,5", {move(10, 10), line(15, 10), close, move(10, 10), line(10, 15)}},
      {"M0,0 L1,0 Z M5,5 z", {move(0, 0), line(1, 0), close, move(5, 5), close}},
      {"M0,0C1,2 3,4 5,6S9,10 11,12", {move(0, 0), cubic({1, 2}, {3, 4}, {5, 6}), cubic({7, 8}, {9, 10}, {11, 12})}},
      {"m1,1c1,1 2,2 3,3s1,0 2,2",
       {move(1, 1), cubic({2, 2}, {3, 3}, {4, 4}), cubic({5, 5}, {5, 4}, {6, 6})}},
      // Without a cubic before it, a smooth cubic's first control is the current point.
      {"M0,0L1,1S2,2 3,3", {move(0, 0), line(1, 1), cubic({1, 1}, {2, 2}, {3, 3})}},
      // Quadratics become the equal cubics; T reflects the last quadratic control.
      {"M0,0Q3,3 6,0T12,0",
       {move(0, 0), cubic({2, 2}, {4, 2}, {6, 0}), cubic({8, -2}, {10, -2}, {12, 0})}},
      {"m0,0q3,3 6,0t6,0", {move(0, 0), cubic({2, 2}, {4, 2}, {6, 0}), cubic({8, -2}, {10, -2}, {12, 0})}},
      // Without a quadratic before it, T is a straight quadratic.
      {"M0,0C0,0 0,0 1,1T2,2",
       {move(0, 0), cubic({0, 0}, {0, 0}, {1, 1}), cubic({1, 1}, {4.0 / 3, 4.0 / 3}, {2, 2})}},
      // Arcs that are really lines or nothing.
      {"M0,0A0,5 0 0 1 10,0", {move(0, 0), line(10, 0)}},
      {"M3,4A5,5 0 1 1 3,4", {move(3, 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const SvgPathResult r = parseSvgPath(c.data);
    ASSERT_TRUE(r.ok()) << r.error << " at " << r.errorOffset;
    expectNear(r.commands, c.want);
  }
}

// Where a cubic is at its middle.
PathPoint middle(const PathCommand& c, PathPoint from) {
  const auto& p = c.points;
  return {(from.x + 3 * p[0].x + 3 * p[1].x + p[2].x) / 8, (from.y + 3 * p[0].y + 3 * p[1].y + p[2].y) / 8};
}

TEST(SvgPath, ArcsBecomeQuarterTurnCubicsOnTheirEllipse) {
  const struct {
    const char* data;
    PathPoint centre;
    double rx, ry, rotationDegrees;
    std::size_t pieces;
    PathPoint end;
  } cases[] = {
      // y grows downwards: sweep 1 turns clockwise on screen, over the top here.
      {"M0,0A10,10 0 0 1 20,0", {10, 0}, 10, 10, 0, 2, {20, 0}},
      {"M0,0A10,10 0 0 0 20,0", {10, 0}, 10, 10, 0, 2, {20, 0}},
      // Flags packed against each other and the next number.
      {"m0,0a10,10 0 1020,0", {10, 0}, 10, 10, 0, 2, {20, 0}},
      // Radii too small to span the chord grow until they do.
      {"M0,0A1,1 0 0 1 20,0", {10, 0}, 10, 10, 0, 2, {20, 0}},
      // The target's centre dot: two half turns.
      {"M172,172m-10,0a10,10 0,1 1,20 0", {172, 172}, 10, 10, 0, 2, {182, 172}},
      // A small arc takes one piece, a large one four.
      {"M10,0A10,10 0 0 1 0,10", {0, 0}, 10, 10, 0, 1, {0, 10}},
      {"M10,0A10,10 0 1 0 0,10", {0, 0}, 10, 10, 0, 3, {0, 10}},
      {"M10,0A10,10 0 1 1 7.0710678118654755,-7.0710678118654755", {0, 0}, 10, 10, 0, 4,
       {7.0710678118654755, -7.0710678118654755}},
      // A quarter of an ellipse turned by 30 degrees, from the end of its long
      // axis to the end of its short one; negative radii count as positive.
      {"M17.320508075688775,10A-20,-10 30 0 1 -5,8.660254037844387", {0, 0}, 20, 10, 30, 1,
       {-5, 8.660254037844387}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const SvgPathResult r = parseSvgPath(c.data);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_GE(r.commands.size(), 2u);
    EXPECT_EQ(r.commands.size() - 1 - (r.commands[1].verb == PathVerb::move), c.pieces);
    EXPECT_EQ(r.commands.back().points[2], c.end);  // the end is exact, not computed
    // Every piece's ends and middle lie on the ellipse.
    const double phi = c.rotationDegrees * std::numbers::pi / 180;
    auto onEllipse = [&](PathPoint p) {
      const double dx = p.x - c.centre.x, dy = p.y - c.centre.y;
      const double u = (std::cos(phi) * dx + std::sin(phi) * dy) / c.rx;
      const double v = (-std::sin(phi) * dx + std::cos(phi) * dy) / c.ry;
      return std::hypot(u, v);
    };
    PathPoint from = r.commands[0].points[0];
    for (const auto& cmd : r.commands) {
      if (cmd.verb == PathVerb::move) {
        from = cmd.points[0];
        continue;
      }
      ASSERT_EQ(cmd.verb, PathVerb::cubic);
      EXPECT_NEAR(onEllipse(cmd.points[2]), 1.0, 1e-9);
      EXPECT_NEAR(onEllipse(middle(cmd, from)), 1.0, 1e-3);  // a quarter-turn cubic is this close
      from = cmd.points[2];
    }
  }
}

TEST(SvgPath, ArcFlagsChooseTheSideAndTheWay) {
  // From (0,0) to (20,0) with radius 10 the middle of the arc is above or below.
  const struct {
    const char* data;
    double middleY;
  } cases[] = {{"M0,0A10,10 0 0 1 20,0", -10}, {"M0,0A10,10 0 0 0 20,0", 10}, {"M0,0A10,10 0 1 1 20,0", -10},
               {"M0,0A10,10 0 1 0 20,0", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const auto r = parseSvgPath(c.data);
    ASSERT_EQ(r.commands.size(), 3u);
    EXPECT_NEAR(r.commands[1].points[2].x, 10, 1e-9);
    EXPECT_NEAR(r.commands[1].points[2].y, c.middleY, 1e-9);
  }
  // Large arc on a 90 degree chord: three quarter turns, through the far side.
  const auto large = parseSvgPath("M10,0A10,10 0 1 1 0,-10");
  ASSERT_TRUE(large.ok());
  EXPECT_NEAR(large.commands[2].points[2].x, -10, 1e-9);  // passes (0,10), then (-10,0)
  EXPECT_NEAR(large.commands[2].points[2].y, 0, 1e-9);
}

TEST(SvgPath, RefusesMalformedDataWithWhereAndWhy) {
  const struct {
    const char* data;
    std::size_t offset;
    const char* reason;
  } cases[] = {
      {"L10,10", 0, "must begin with a move"},
      {"  10,10", 2, "must begin with a move"},
      {"M10", 3, "expected a number"},
      {"M10,20,", 6, "no number after it"},
      {"M1,2 X3", 5, "unknown command 'X'"},
      {"M1,2 1", 6, "expected a number"},
      {"M1,2 z 3,4", 7, "numbers without a command"},
      {"M1e,2", 2, "exponent without digits"},
      {"M0,0 A10,10 0 2 1 5,5", 14, "arc flag"},
      {"M0,0 a10,10 0 1", 15, "arc flag"},
      {"M1,,2", 3, "expected a number"},
      {"M-,2", 1, "expected a number"},
      {"M.,2", 1, "expected a number"},
      {"M,1,2", 1, "expected a number"},
      {"M1e999,0", 1, "out of range"},
      {"M1e308,0m1e308,0a1,1 0 0 0 1,1", 9, "point out of range"},  // sums beyond the finite
      {"M1e308,0 m 1e308,0", 11, "point out of range"},
      {"M0,0 h1e308 1e308", 12, "point out of range"},
      {"M-1e308,0 A1e308,1e308 0 0 0 1e308,0", 11, "point out of range"},  // an arc's radii squared
      {"M0,0 C0,0 0,0 1e308,0 S0,0 0,0", 23, "point out of range"},  // a reflected control point
      {"M1,2 C1,2 3,4", 13, "expected a number"},
      {"M1,2\xC3\xA9", 4, "unknown command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const SvgPathResult r = parseSvgPath(c.data);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.commands.empty());
    EXPECT_EQ(r.errorOffset, c.offset);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace zentik
