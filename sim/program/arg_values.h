// A scenario's value made an ActionScript value of the simulated runtime.
#pragma once

#include "sim/program/scenario.h"
#include "sim/sim.h"

namespace sim::play {

// Objects and arrays belong to one movie: they are made in `movie`.
Value ToValue(Movie& movie, const ArgSpec& arg);

}  // namespace sim::play
