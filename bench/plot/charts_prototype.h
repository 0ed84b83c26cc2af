#pragma once
// The plot's picture drawn by Qt Charts instead of our own canvas: the same
// store, the same window size, fed either the decimated columns (what our
// canvas draws) or every value in sight.

#include <memory>

class TPlotStore;

class ChartsPrototype {
public:
    ChartsPrototype(int width, int height, bool antialiased);
    ~ChartsPrototype();
    // One picture of [from, to] (ms since the epoch) with y over [low, high]: the ms it took.
    double Frame(const TPlotStore& store, double from, double to, double low, double high,
                 bool decimate);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
