// Results of element kernels kept with the bytes of their inputs.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "core/element_memo.hpp"

namespace qwm {
namespace {

struct Input {
  std::array<double, 3> x{};
  int k = 0;
  int pad = 0;
};
struct Output {
  std::array<double, 5> y{};
};

// A kernel that counts its calls.
struct Kernel {
  int calls = 0;
  Output operator()(const Input& in, double scale) {
    ++calls;
    Output o;
    for (int i = 0; i < 5; ++i) o.y[i] = scale * (in.x[i % 3] + in.k + i);
    return o;
  }
};

constexpr std::size_t kKey = ElementMemo::key_size<Input, double>();

// A kept result is given for exactly the bytes it was formed from, per
// element; any other byte (a sign of zero included), another element or
// other sizes form it again.
TEST(ElementMemo, KeptResultServesOnlyTheSameBytes) {
  ElementMemo memo;
  memo.prepare(3, kKey, sizeof(Output));
  Kernel f;
  Input in;
  in.x = {1.0, 2.0, 0.0};
  double scale = 2.0;
  Output out;
  const auto get = [&](int M) {
    memo.get(
        M, out, [&] { out = f(in, scale); }, in, scale);
    return out;
  };
  const Output first = get(1);
  EXPECT_EQ(f.calls, 1);
  const Output again = get(1);
  EXPECT_EQ(f.calls, 1);
  EXPECT_EQ(again.y, first.y);

  struct Change {
    const char* what;
    void (*apply)(Input&, double&);
  };
  const Change changes[] = {
      {"a coordinate", [](Input& i, double&) { i.x[1] = 2.0000000000000004; }},
      {"an integer", [](Input& i, double&) { i.k = 1; }},
      {"a negative zero", [](Input& i, double&) { i.x[2] = -0.0; }},
      {"the second part", [](Input&, double& s) { s = 3.0; }},
  };
  for (const Change& c : changes) {
    Input keep = in;
    double keep_scale = scale;
    c.apply(in, scale);
    const int before = f.calls;
    const Output changed = get(1);
    EXPECT_EQ(f.calls, before + 1) << c.what;
    EXPECT_EQ(changed.y, f(in, scale).y) << c.what;
    get(1);
    EXPECT_EQ(f.calls, before + 2) << c.what << ": the new result is kept";
    in = keep;
    scale = keep_scale;
    get(1);
  }

  // Another element keeps its own.
  const int before = f.calls;
  get(2);
  EXPECT_EQ(f.calls, before + 1);
  get(2);
  get(1);
  EXPECT_EQ(f.calls, before + 1);

  // New sizes drop what is kept.
  memo.prepare(4, kKey, sizeof(Output));
  get(1);
  EXPECT_EQ(f.calls, before + 2);
  memo.prepare(4, kKey, sizeof(Output));
  get(1);
  EXPECT_EQ(f.calls, before + 2) << "the same sizes keep it";
}

// A mesh whose results would take more than the memo's room keeps none: every
// call forms its result.  So does a memo never prepared.
TEST(ElementMemo, BeyondItsRoomEveryCallForms) {
  Kernel f;
  Input in;
  Output out;
  double scale = 1.0;
  for (int nel : {0, static_cast<int>(ElementMemo::kMaxBytes / (kKey + sizeof(Output))) + 1}) {
    ElementMemo memo;
    if (nel > 0) memo.prepare(nel, kKey, sizeof(Output));
    f.calls = 0;
    for (int i = 0; i < 3; ++i)
      memo.get(
          1, out, [&] { out = f(in, scale); }, in, scale);
    EXPECT_EQ(f.calls, 3) << nel;
    EXPECT_EQ(out.y, f(in, scale).y) << nel;
  }
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// Inputs that change at every call make the memo keep only a sample of the
// elements; once the inputs repeat it keeps every element again, and every
// result is the kernel's throughout.
TEST(ElementMemo, InputsThatStopRepeatingAndStartAgain) {
  constexpr int nel = 130;
  ElementMemo memo;
  Kernel f;
  Output out;
  const auto call = [&](double v) {
    memo.prepare(nel, kKey, sizeof(Output));
    const int before = f.calls;
    for (int M = 1; M <= nel; ++M) {
      Input in;
      in.x = {v, 0.5 * M, 1.0};
      double scale = 2.0;
      memo.get(
          M, out, [&] { out = f(in, scale); }, in, scale);
      Kernel g;
      EXPECT_EQ(out.y, g(in, scale).y) << "element " << M << " value " << v;
    }
    return f.calls - before;
  };
  for (double v : {1.0, 2.0, 3.0, 4.0}) EXPECT_EQ(call(v), nel) << v;
  // steady again: the sampled elements hit first, then every element
  int formed = nel;
  for (int k = 0; k < 4 && formed > 0; ++k) formed = call(5.0);
  EXPECT_EQ(formed, 0);
}

}  // namespace
}  // namespace qwm
