#pragma once
// The getaway's bust meter in an online pursuit, as the server keeps it: seven stops, as the
// single-player meter has, the last of which busts. Police cars fill it by keeping close to the
// getaway (a pack faster than one car, up to a few cars) and by ramming it: each ram moves it on
// to the next stop, and a ram that finds the getaway slower than 25 km/h busts it at once. With
// no police car close it drains slowly. Plain arithmetic, no scene, so the rule can be checked
// on its own.

namespace ic {

struct BustMeterSettings {
    int stops = 7;
    float fillSeconds = 20;   // one police car kept close fills an empty meter in this time
    int mostCarsCounted = 3;  // a pack fills it faster, up to this many cars
    float drainSeconds = 60;  // a full meter empties in this time with no police car close
    float bustSpeedKmh = 25;  // a ram on a getaway slower than this busts it
};

class PursuitBustMeter {
public:
    explicit PursuitBustMeter(BustMeterSettings settings = {}) : settings_(settings) {}

    void reset() { value_ = 0; }
    // `seconds` of the round with `policeClose` police cars close to the getaway.
    void advance(float seconds, int policeClose);
    // A police car rammed the getaway, which drove at `getawayKmh` before the ram. True when
    // this ram busts it.
    bool ram(float getawayKmh);

    float value() const { return value_; }  // 0 to 1
    // The last stop reached: 0 before the first, `stops` when busted.
    int stop() const;
    bool busted() const { return value_ >= 1; }
    const BustMeterSettings& settings() const { return settings_; }

private:
    BustMeterSettings settings_;
    float value_ = 0;
};

}  // namespace ic
