// Resolving unit types to the kinds the engine's loops run on: only the exact type names give
// a learning unit; every other text, however close, is a unit that keeps its activity.

#include <gtest/gtest.h>

#include <string>

#include "engine/kernels.h"

namespace quorvel::kernels {
namespace {

struct KindCase {
  std::string Type;
  UnitKind Kind;
};

class UnitKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(UnitKindTest, ResolvesOnlyTheExactNames) { EXPECT_EQ(KindOf(GetParam().Type), GetParam().Kind); }

INSTANTIATE_TEST_SUITE_P(
    Types, UnitKindTest,
    testing::Values(KindCase{"IntDev", UnitKind::IntDev}, KindCase{"Value", UnitKind::Value},
                    KindCase{"", UnitKind::Keep}, KindCase{"intdev", UnitKind::Keep},
                    KindCase{"IntDeV", UnitKind::Keep}, KindCase{"xntDev", UnitKind::Keep},
                    KindCase{"value", UnitKind::Keep}, KindCase{"Valuf", UnitKind::Keep},
                    KindCase{"Values", UnitKind::Keep}, KindCase{"IntDe", UnitKind::Keep},
                    KindCase{"IntDev ", UnitKind::Keep}, KindCase{std::string("Value\0", 6), UnitKind::Keep},
                    KindCase{"Hybrid1", UnitKind::Keep}));

}  // namespace
}  // namespace quorvel::kernels
