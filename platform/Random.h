// The system's pseudo-random generator: deterministic and identical on every platform, so
// data scrambled on one platform unscrambles on another.
//
// Algorithm (integer arithmetic only; a change breaks data scrambled before it, and the
// known-answer test catches it): a 64-bit state S.
//   Randomize(x): B = the IEEE 754 bits of x (-0 taken as +0); S = Mix(B xor G).
//   Rnd():        S = S + G (mod 2^64); v = Mix(S) >> 40, a 24-bit integer; returns v / 2^24.
//   G = 0x9E3779B97F4A7C15; Mix is the SplitMix64 finaliser:
//     z = (z xor (z >> 30)) * 0xBF58476D1CE4E5B9; z = (z xor (z >> 27)) * 0x94D049BB133111EB;
//     z xor (z >> 31)   (all mod 2^64).
// Before the first Randomize, S = 0x5155524E454C494E.
#pragma once

namespace platform {

// Reseeds the generator with a number (the same number always gives the same sequence).
void Randomize(double seed);
// Next value, 0 <= v < 1.
float Rnd();

}  // namespace platform
