// Gaussian falloff tables: the weights of the smears and the edge fades.
#pragma once

// Fills entries 0 .. n − 1 with exp(−i² / (2σ² + 0.00001)), σ = n / 3;
// nothing when n ≤ 0. Entry 0 is 1 and the last is close to exp(−4.5).
void build_falloff(float* table, int n);

// build_falloff, then entry n = 0 behind the entries in use (the table holds
// n + 1 entries): for very large length factors the step ⌊j / h⌋, formed with
// the reciprocal of h, can round up to the count, and that step then adds
// nothing. Negative n counts as 0.
void build_falloff_with_guard(float* table, int n);
