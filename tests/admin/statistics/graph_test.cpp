// The graph's arithmetic: scale, bar heights with ties to even, scale labels.
#include <gtest/gtest.h>

#include "statistics_writers.h"

using namespace kivo;

// The expected heights fit count×192/maximum rounded half to even, plus 1. For example, 1/5 gives
// 38.4, so 39 px. 1/128 gives 1.5, rounded to 2, so 3 px. 3/128 gives 4.5, rounded to 4, so 5 px.
// A count of 0 always gives the 1 px floor.
TEST(Daily_Bar_Graph_Arithmetic, BarHeightsAndScaleLabels) {
    struct Case {
        unsigned long long count, maximum, height;
    } heights[] = {{0, 5, 1}, {5, 5, 193}, {1, 5, 39}, {1, 128, 3}, {3, 128, 5}, {7, 7, 193}, {0, 4000000000ULL, 1},
                   {4000000000ULL, 4000000000ULL, 193}};
    for (const auto& c : heights) EXPECT_EQ(Bar_Height(c.count, c.maximum), c.height) << c.count << "/" << c.maximum;

    struct Labels {
        unsigned long long maximum, k4, k3, k2, k1;
    } labels[] = {{5, 4, 3, 2, 1}, {7, 6, 4, 3, 1}, {10, 8, 6, 4, 2}, {4000000000ULL, 3200000000ULL, 2400000000ULL,
                                                                        1600000000ULL, 800000000ULL}};
    for (const auto& c : labels) {
        // The expected label k fits maximum×k/5 rounded. For a maximum of 7 that is 5.6→6, 4.2→4,
        // 2.8→3 and 1.4→1.
        EXPECT_EQ(Scale_Label(c.maximum, 4), c.k4) << c.maximum;
        EXPECT_EQ(Scale_Label(c.maximum, 3), c.k3) << c.maximum;
        EXPECT_EQ(Scale_Label(c.maximum, 2), c.k2) << c.maximum;
        EXPECT_EQ(Scale_Label(c.maximum, 1), c.k1) << c.maximum;
    }

    // With all counts zero the scale stays at 5. Otherwise it is the largest count of any series
    // on any day, here the 7 on the last day.
    EXPECT_EQ(Scale_Maximum({Day_Counts{}}), 5u);
    EXPECT_EQ(Scale_Maximum({Day_Counts{}, Day_Counts{0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, Day_Counts{3}}), 7u);
}
