// What the wall-fit tests share: the trig tables and the level the program itself computes, which
// stands in for a noise-free measurement.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/afc_compute.h"
#include "engine/trig_tables.h"

namespace zv::wall_fit_test {

inline const TTrigTables& Trig() {
    static const auto tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

// The level the program computes for `project` at microphone `mic` over `grid`.
inline std::vector<double> Simulate(const TRoomProject& project, int mic, const std::vector<double>& grid) {
    auto in = std::make_unique<TAfcInput>();
    in->Project = project;
    in->SelMic = mic;
    in->HiFreq = static_cast<int>(grid.size()) - 1;
    std::copy(grid.begin(), grid.end(), in->Freq.begin());
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    std::atomic<bool> stop{false};
    EXPECT_EQ(ComputeAfc(*in, Trig(), *sums, *result, {}, stop), TAfcOutcome::Done);
    return {result->Level.begin(), result->Level.begin() + static_cast<long>(grid.size())};
}

}  // namespace zv::wall_fit_test
