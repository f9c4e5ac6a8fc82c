#pragma once
// The seeded random source of one engine: a run with the same seed draws the same numbers.

#include <cstdint>
#include <random>

namespace ic {

class Random {
public:
    explicit Random(uint64_t seed = 1) : gen_(seed) {}
    void seed(uint64_t s) { gen_.seed(s); }
    // Uniform in [lo, hi].
    float range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
    // Uniform in [lo, hiExclusive).
    int range(int lo, int hiExclusive) {
        if (hiExclusive <= lo) return lo;
        return std::uniform_int_distribution<int>(lo, hiExclusive - 1)(gen_);
    }
    float value() { return range(0.0f, 1.0f); }
    std::mt19937_64& generator() { return gen_; }

private:
    std::mt19937_64 gen_;
};

}  // namespace ic
