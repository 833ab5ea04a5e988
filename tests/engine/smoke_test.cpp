/*
 * Takes the exclusive-or patterns from text through allocation, unit types, start values and ten
 * epochs, then checks that some error remains and that numbers are written in the expected forms.
 * All steps share one NetworkState, each building on what the earlier ones stored in it.
 */
#include <gtest/gtest.h>
#include "engine/activation.h"
#include "engine/number_text.h"
#include "engine/pattern_file.h"
#include "engine/start_values.h"
#include "engine/training_epoch.h"
using namespace quorvel;
TEST(Smoke, XorEpoch) {
  NetworkState s;
  ASSERT_TRUE(ReadPatternText(s, "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n", "xor.net"));
  AllocateNetwork(s);
  s.NetworkType = "IntDev"; ApplyNetworkType(s);
  s.WeightStartMax = 0.1; s.WeightStartSign = "Both"; s.LearningRate = 0.5;
  InitializeWeights(s); InitializeThresholds(s);
  for (int e = 0; e < 10; ++e) TrainEpoch(s);
  auto m = MeasureNetwork(s);
  EXPECT_GT(m.TotalSSE, 0.0);
  NumberSeparators c;
  EXPECT_EQ(StandardText(1234.5, c), "1,234.50");
  EXPECT_EQ(ScientificText(0.001234, c), "1.23E-03");
  EXPECT_EQ(SignedValueText(-0.001, c), "-.00");
  EXPECT_EQ(GeneralNumberText(0.00001, c), "1E-05");
  EXPECT_EQ(GeneralNumberText(0.1+0.2, c), "0.3");
}
