/*
 * Turns latitude and longitude into the grid's stored numbers. project applies the ellipsoidal
 * Lambert formulas with constants that conic() works out at its first call, and its result is in
 * the units that stored_coordinate takes to make 16.16 fixed point. Longitudes are first brought
 * around the central meridian, which region_of relies on too.
 */
#include "tools/airportdb/grid.h"

#include <cmath>
#include <numbers>

namespace airportdb {

namespace {

constexpr double kSemiMajorAxis = 6378137.0;  // WGS84
constexpr double kFlattening = 1 / 298.257223563;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The conic's constants (Snyder, Map Projections: A Working Manual, 15-1
// to 15-10), worked out once.
struct Conic {
  double e;     // eccentricity
  double n;     // cone constant
  double af;    // a x F
  double rho0;  // radius at the origin latitude

  static double m(double e, double phi) {
    double s = e * std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - s * s);
  }
  static double t(double e, double phi) {
    double s = e * std::sin(phi);
    return std::tan(std::numbers::pi / 4 - phi / 2) / std::pow((1 - s) / (1 + s), e / 2);
  }

  Conic() {
    e = std::sqrt(kFlattening * (2 - kFlattening));
    double phi1 = radians(kGridStandardParallel1);
    double phi2 = radians(kGridStandardParallel2);
    double m1 = m(e, phi1), m2 = m(e, phi2);
    double t1 = t(e, phi1), t2 = t(e, phi2);
    n = (std::log(m1) - std::log(m2)) / (std::log(t1) - std::log(t2));
    af = kSemiMajorAxis * m1 / (n * std::pow(t1, n));
    rho0 = af * std::pow(t(e, radians(kGridOriginLatitude)), n);
  }
};

const Conic& conic() {
  static const Conic value;
  return value;
}

}  // namespace

// 179 E gives 179 + 88.5 = 267.5, then -92.5: west of the centre. The result lies in [-180, 180).
double longitude_from_centre(double longitude) {
  double offset = std::fmod(longitude - kGridCentralMeridian, 360.0);
  if (offset >= 180.0) offset -= 360.0;
  if (offset < -180.0) offset += 360.0;
  return offset;
}

std::optional<GridPoint> project(double latitude, double longitude) {
  // The negated test also refuses NaN, for which both comparisons are false.
  if (!(latitude > -90.0 && latitude <= 90.0) || !std::isfinite(longitude)) return std::nullopt;
  const Conic& c = conic();
  double rho = c.af * std::pow(Conic::t(c.e, radians(latitude)), c.n);
  double theta = c.n * radians(longitude_from_centre(longitude));
  double x = rho * std::sin(theta);
  double y = c.rho0 - rho * std::cos(theta);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return GridPoint{x / kGridUnitMetres, y / kGridUnitMetres};
}

std::optional<uint32_t> stored_coordinate(double units) {
  double scaled = std::round(units * 65536.0);
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) return std::nullopt;
  int64_t value = static_cast<int64_t>(scaled);
  // tavo shows trunc((fraction / 65535 + 0.00005) x 10000) as four digits,
  // which reaches 10000 from 65532 on.
  if ((value & 0xFFFF) >= 65532) value = (value | 0xFFFF) + 1;
  // The carry can reach 2^31, one past the largest signed 32-bit value, which is why value has 64
  // bits until here.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// Both sides are measured from the centre, so 179 E (-92.5) counts as west of 100 W (-11.5); plain
// longitudes would put it in the east.
uint8_t region_of(double longitude) {
  return longitude_from_centre(longitude) < longitude_from_centre(kRegionMeridian) ? 1 : 0;
}

}  // namespace airportdb
