/*
 * Turns SVG path text into absolute move, line, cubic and close commands. Parser::run() reads a
 * letter and its numbers, and hands each group to _apply(), which resolves relative coordinates
 * and rewrites quadratics and arcs as cubics. The current point, subpath start, last control point
 * and last command carry over from one group to the next, so groups must be applied in text order.
 * The first fault stops the run with its offset, and parseSvgPath() then returns no commands at
 * all.
 */
#include "platform/resources/svg_path.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace zentik {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool startsNumber(char c) { return isDigit(c) || c == '.' || c == '-' || c == '+'; }

// How many numbers each command takes per repeat.
int argumentCount(char upper) {
  // Expects an upper-case letter. -1 marks an unknown command, and the largest count, 7, is the
  // size of the args array in run().
  switch (upper) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    case 'Z': return 0;
    default: return -1;
  }
}

PathPoint operator+(PathPoint a, PathPoint b) { return {a.x + b.x, a.y + b.y}; }
PathPoint operator-(PathPoint a, PathPoint b) { return {a.x - b.x, a.y - b.y}; }
PathPoint operator*(double k, PathPoint a) { return {k * a.x, k * a.y}; }

// A failure while reading: where and why.
struct Refusal {
  std::size_t offset;
  std::string reason;
};

class Parser {
 public:
  explicit Parser(std::string_view data) : _data(data) {}

  // Returns the first fault, or nothing on success. Empty or blank data is a success with no
  // commands.
  std::optional<Refusal> run() {
    _skipSpace();
    if (_atEnd()) return std::nullopt;
    if (_data[_pos] != 'M' && _data[_pos] != 'm') return Refusal{_pos, "path data must begin with a move (M or m)"};
    while (true) {
      _skipSpace();
      if (_atEnd()) return std::nullopt;
      const char letter = _data[_pos];
      // Clearing bit 0x20 makes an ASCII letter upper case: 'l' (0x6C) becomes 'L' (0x4C).
      const char upper = static_cast<char>(letter & ~0x20);
      const int count = (letter >= 'A' && letter <= 'z') ? argumentCount(upper) : -1;
      if (count < 0) {
        // Other commands take in the number groups that follow them, so this is reached after a Z,
        // as in "M0 0Z5 5".
        if (startsNumber(letter)) return Refusal{_pos, "numbers without a command (Z takes none)"};
        return Refusal{_pos, std::string("unknown command '") + letter + "'"};
      }
      ++_pos;
      if (count == 0) {
        _close();
        continue;
      }
      const bool relative = letter != upper;
      // Changes from M to L after the first pair while `relative` stays: "m1 1 2 2" moves to (1,1)
      // and draws a line to (3,3).
      char command = upper;
      while (true) {
        double args[7];
        const std::size_t argumentsAt = _pos;
        for (int i = 0; i < count; ++i) {
          if (i > 0) {
            _separator();
          } else {
            // No comma may stand between the letter and its first number: "M,1 2" is refused.
            _skipSpace();
          }
          // Arc flags are single characters that need no separator: in "A5 5 0 0110 10" the flags
          // are 0 and 1 and the end point is (10,10).
          const bool flag = command == 'A' && (i == 3 || i == 4);
          if (auto refusal = flag ? _readFlag(args[i]) : _readNumber(args[i])) return refusal;
        }
        // Numbers that are each in range can still add or multiply up to
        // infinity: such a path has no drawing, so it is refused whole.
        if (!_apply(command, relative, args)) {
          return Refusal{_skipSpaceFrom(argumentsAt), "a point out of range"};
        }
        // Coordinates after a move's first pair are lines.
        if (command == 'M') command = 'L';
        const std::size_t commaAt = _pos;
        const bool comma = _separator();
        if (_atEnd() || !startsNumber(_data[_pos])) {
          if (comma) return Refusal{commaAt, "a ',' with no number after it"};
          break;
        }
      }
    }
  }

  // Moves the commands out, so call it once, after run() has succeeded.
  std::vector<PathCommand> take() { return std::move(_out); }

 private:
  bool _atEnd() const { return _pos >= _data.size(); }

  void _skipSpace() { _pos = _skipSpaceFrom(_pos); }
  std::size_t _skipSpaceFrom(std::size_t p) const {
    while (p < _data.size() && isSpace(_data[p])) ++p;
    return p;
  }

  // White space, at most one comma, white space. Returns whether a comma was there.
  bool _separator() {
    _skipSpace();
    if (_atEnd() || _data[_pos] != ',') return false;
    ++_pos;
    _skipSpace();
    return true;
  }

  // Finds the end of the number first, then has from_chars() convert exactly that span. Numbers
  // may touch: "1.5.5" gives 1.5 and .5, "10-5" gives 10 and -5. The position advances only on
  // success.
  std::optional<Refusal> _readNumber(double& out) {
    const std::size_t begin = _pos;
    std::size_t p = _pos;
    if (p < _data.size() && (_data[p] == '+' || _data[p] == '-')) ++p;
    std::size_t digits = 0;
    while (p < _data.size() && isDigit(_data[p])) ++p, ++digits;
    if (p < _data.size() && _data[p] == '.') {
      ++p;
      while (p < _data.size() && isDigit(_data[p])) ++p, ++digits;
    }
    if (digits == 0) return Refusal{begin, "expected a number"};
    if (p < _data.size() && (_data[p] == 'e' || _data[p] == 'E')) {
      std::size_t q = p + 1;
      if (q < _data.size() && (_data[q] == '+' || _data[q] == '-')) ++q;
      if (q >= _data.size() || !isDigit(_data[q])) return Refusal{p, "an exponent without digits"};
      while (q < _data.size() && isDigit(_data[q])) ++q;
      p = q;
    }
    // from_chars takes no '+'.
    const std::size_t from = _data[begin] == '+' ? begin + 1 : begin;
    const auto [end, ec] = std::from_chars(_data.data() + from, _data.data() + p, out);
    if (ec != std::errc() || end != _data.data() + p || !std::isfinite(out)) {
      return Refusal{begin, "a number out of range"};
    }
    _pos = p;
    return std::nullopt;
  }

  std::optional<Refusal> _readFlag(double& out) {
    if (_atEnd() || (_data[_pos] != '0' && _data[_pos] != '1')) return Refusal{_pos, "expected an arc flag (0 or 1)"};
    out = _data[_pos] == '1' ? 1.0 : 0.0;
    ++_pos;
    return std::nullopt;
  }

  // Points a verb does not use stay zero, so _apply() can check all three for being finite.
  void _emit(PathVerb verb, PathPoint a = {}, PathPoint b = {}, PathPoint c = {}) {
    _out.push_back(PathCommand{verb, {a, b, c}});
  }

  // After a close, a drawing command starts a new subpath where the closed one began.
  void _beginDrawing() {
    if (_afterClose) _emit(PathVerb::move, _current);
    _afterClose = false;
  }

  // The move for a following subpath waits until something is drawn, so a path ending in Z gets no
  // stray move.
  void _close() {
    _emit(PathVerb::close);
    _current = _start;
    _afterClose = true;
    _previous = 'Z';
  }

  void _lineTo(PathPoint p) {
    _beginDrawing();
    _emit(PathVerb::line, p);
    _current = p;
  }

  void _cubicTo(PathPoint c1, PathPoint c2, PathPoint end) {
    _beginDrawing();
    _emit(PathVerb::cubic, c1, c2, end);
    _current = end;
  }

  // Draws one command; false when a point it reaches is not finite.
  bool _apply(char command, bool relative, const double* a) {
    const std::size_t first = _out.size();
    // Fixed before anything is drawn: all points of a relative command count from where it began,
    // though _current moves on meanwhile.
    const PathPoint base = relative ? _current : PathPoint{};
    auto at = [&](int i) { return base + PathPoint{a[i], a[i + 1]}; };
    switch (command) {
      case 'M':
        _start = _current = at(0);
        // An explicit move replaces the one still owed after a close.
        _afterClose = false;
        _emit(PathVerb::move, _current);
        break;
      case 'L':
        _lineTo(at(0));
        break;
      case 'H':
        _lineTo({base.x + a[0], _current.y});
        break;
      case 'V':
        _lineTo({_current.x, base.y + a[0]});
        break;
      case 'C':
        _cubicTo(at(0), at(2), at(4));
        _control = at(2);
        break;
      case 'S': {
        // Mirrors the last cubic's second control point: current (10,0) and control (8,3) give
        // (12,-3). After any other command the current point itself serves.
        const PathPoint c1 = (_previous == 'C' || _previous == 'S') ? 2.0 * _current - _control : _current;
        _control = at(0);
        _cubicTo(c1, at(0), at(2));
        break;
      }
      case 'Q':
      case 'T': {
        const PathPoint q = command == 'Q'                                ? at(0)
                            : (_previous == 'Q' || _previous == 'T') ? 2.0 * _current - _control
                                                                         : _current;
        const PathPoint end = command == 'Q' ? at(2) : at(0);
        const PathPoint from = _current;
        // Keeps the quadratic's own control point, not the cubic's, for a following T to mirror.
        // From (0,0) by (3,3) to (6,0), the cubic's control points are (2,2) and (4,2).
        _control = q;
        // The cubic that traces the same parabola.
        _cubicTo(from + (2.0 / 3.0) * (q - from), end + (2.0 / 3.0) * (q - end), end);
        break;
      }
      case 'A':
        if (!_arcTo(a[0], a[1], a[2], a[3] != 0, a[4] != 0, at(5))) return false;
        break;
    }
    // Set after the switch, because S and T look at the command before them.
    _previous = command;
    const auto finite = [](PathPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    if (!finite(_current) || !finite(_control)) return false;
    for (std::size_t i = first; i < _out.size(); ++i) {
      for (const PathPoint& p : _out[i].points) {
        if (!finite(p)) return false;
      }
    }
    return true;
  }

  // An elliptical arc by its end points, as in SVG: centre found from the
  // flags, radii grown when they cannot span the chord, then cut into
  // pieces of at most 90 degrees, each one cubic.
  // False when the arc's sweep is no number (from radii or points too large).
  bool _arcTo(double rx, double ry, double rotationDegrees, bool large, bool sweep, PathPoint end) {
    const PathPoint from = _current;
    // Equal end points draw nothing; further down they would make `den` zero.
    if (from == end) return true;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
      _lineTo(end);
      return true;
    }
    const double phi = rotationDegrees * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx2 = (from.x - end.x) / 2, dy2 = (from.y - end.y) / 2;
    // Half the chord, turned into the ellipse's own axes.
    const double x1 = cosPhi * dx2 + sinPhi * dy2;
    const double y1 = -sinPhi * dx2 + cosPhi * dy2;
    // Above 1, the radii are too short: a chord of 10 with both radii 2 gives 6.25, and growing
    // them by its root, 2.5, makes them 5.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
      rx *= std::sqrt(lambda);
      ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can push `num` just below zero when the radii barely span the chord; the root would
    // then be no number.
    double coef = std::sqrt(std::max(0.0, num / den));
    // Two centres fit, one on each side of the chord, and the flags choose. From (1,0) to (0,1)
    // with radii 1, large 0 and sweep 1, the centre is (0,0).
    if (large == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x + end.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y + end.y) / 2;

    auto angle = [](double ux, double uy, double vx, double vy) {
      return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double theta = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // atan2() gives the shorter way round. A full turn is taken off or added to follow the sweep
    // flag: 90 degrees without sweep becomes -270.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    // Has to come before the cast to int below, which is undefined for such values.
    if (!std::isfinite(delta)) return false;

    // The small allowance keeps rounding from adding a piece: a half circle stays at 2.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / pieces;
    // Control point distance as a share of the tangent; about 0.5523 for a 90 degree piece.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t) {
      return PathPoint{cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                       cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi};
    };
    auto tangent = [&](double t) {
      return PathPoint{-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                       -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi};
    };
    for (int i = 0; i < pieces; ++i) {
      const double t1 = theta + i * step, t2 = t1 + step;
      const PathPoint p1 = point(t1);
      // The last piece ends exactly on the given point, so rounding does not pass into later
      // commands.
      const PathPoint p2 = i == pieces - 1 ? end : point(t2);
      _cubicTo(p1 + k * tangent(t1), p2 - k * tangent(t2), p2);
    }
    return true;
  }

  std::string_view _data;
  std::size_t _pos = 0;
  std::vector<PathCommand> _out;
  // All absolute. _control has meaning for S and T only while _previous names a curve of the
  // matching kind.
  PathPoint _current, _start, _control;
  char _previous = 0;
  bool _afterClose = false;
};

}  // namespace

SvgPathResult parseSvgPath(std::string_view data) {
  Parser parser(data);
  SvgPathResult result;
  // On a refusal, commands parsed before the fault are dropped with the parser.
  if (auto refusal = parser.run()) {
    result.error = std::move(refusal->reason);
    result.errorOffset = refusal->offset;
  } else {
    result.commands = parser.take();
  }
  return result;
}

}  // namespace zentik
