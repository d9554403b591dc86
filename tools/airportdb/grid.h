#pragma once
// The simulator's North/East grid: a Lambert conformal conic projection of
// the WGS84 ellipsoid centred at 40 N, 88.5 W, with standard parallels at
// 33 N and 45 N (the band that holds the lower 48 states, where the scale
// error stays within about 1 %), in units of 256 m. The grid's whole part
// runs from 16384 at the centre; a stored coordinate is 32 bits, the high
// 16 the whole part less 16384 and the low 16 the fraction in 65536ths.
#include <cstdint>
#include <optional>

namespace airportdb {

constexpr double kGridOriginLatitude = 40.0;
constexpr double kGridCentralMeridian = -88.5;
constexpr double kGridStandardParallel1 = 33.0;
constexpr double kGridStandardParallel2 = 45.0;
constexpr double kGridUnitMetres = 256.0;

// East and west split at 100 W: airports west of it (Alaska, Hawaii and
// the Aleutians beyond 180 among them) go to WEST.APD.
constexpr double kRegionMeridian = -100.0;

struct GridPoint {
  double east;  // grid units from the centre
  double north;
};

// The point in grid units from the centre; nullopt for a latitude the
// projection cannot take (the south pole, or not a number).
std::optional<GridPoint> project(double latitude, double longitude);

// A grid distance from the centre in units, as stored: 16.16 fixed point,
// rounded to the nearest 65536th. A fraction that would read as 1.0000 in
// tavo's four digits (65532 or more) is carried to the next whole unit, so
// every stored value shows as it is. nullopt when the whole part does not
// fit the 16 bits.
std::optional<uint32_t> stored_coordinate(double units);

// 0 east of the region meridian, 1 west of it.
uint8_t region_of(double longitude);

// The longitude brought into the 360 degrees around the central meridian.
double longitude_from_centre(double longitude);

}  // namespace airportdb
