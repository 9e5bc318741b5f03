#pragma once

#include "seed.h"

// The starter topic every account receives: a data-structures-and-algorithms roadmap
// of 19 items (orders 1 to 19, 1395 minutes in all), each with one exercise.
namespace seeds::dsa {

extern const SeedTopic DSA_SEED;

} // namespace seeds::dsa
