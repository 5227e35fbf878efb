// The system's pseudo-random generator: deterministic and identical on every platform, so
// data scrambled on one platform unscrambles on another.
#pragma once

namespace platform {

// Reseeds the generator with a number (the same number always gives the same sequence).
void Randomize(double seed);
// Next value, 0 <= v < 1.
float Rnd();

}  // namespace platform
