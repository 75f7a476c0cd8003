// The set-up refuses networks the residuals cannot evaluate, right after the
// decomposition.
#include <gtest/gtest.h>

#include <functional>

#include "chemistry/reaction_fixture.hpp"
#include "core/stop.hpp"

namespace qwm::testing {
namespace {

// One network the checks must refuse: build fills an empty fixture, and what must appear in the
// text of the resulting Stop.
struct Bad {
  const char* what;  // part of the message
  std::function<void(ReactionFixture&)> build;
};

TEST(ReactionNetworkChecks, RefusedNetworksNameTheItem) {
  const Bad cases[] = {
      {"REACTION 1 HAS NO REACTANT",
       [](ReactionFixture& f) {
         const int a = f.species(601, 1.0);
         f.site({a});
         f.reaction(3, 1.0, 1.0, {}, {{a, 1.0}});
       }},
      {"REACTION 1 HAS NO REACTANT ON AN EXCHANGE SITE",
       [](ReactionFixture& f) {
         // The reactant side is filled here, but only by aqueous b; the exchanger a stands among
         // the products, which does not satisfy the check.
         const int a = f.species(601, 1.0), b = f.species(1, 1.0);
         f.site({a});
         f.reaction(3, 1.0, 1.0, {{b, 1.0}}, {{a, 1.0}});
       }},
      {"HAS NO EXCHANGER SPECIES",
       [](ReactionFixture& f) {
         const int a = f.species(600, 1.0), b = f.species(1, 1.0), p = f.species(601, 1.0);
         f.component(b, {{b, 1.0}});
         f.exchange(p, 1.0, {{a, 1.0}, {b, 1.0}});  // code 600 has no site
       }},
      {"ADSORBENT 1 HAS NO O-PLANE",
       [](ReactionFixture& f) {
         f.model = 1;
         f.adsorbent(0, 0, 1.0, 1.0, 1.0);
       }},
      {"ADSORBENT 2 HAS NO B-PLANE",
       [](ReactionFixture& f) {
         // Model 2 needs both planes. Adsorbent 1 is complete, so the message has to pick out the
         // second one.
         f.model = 2;
         const int o1 = f.species(701, 1.0), b1 = f.species(801, 1.0), o2 = f.species(702, 1.0);
         f.adsorbent(o1, b1, 1.0, 1.0, 1.0);
         f.adsorbent(o2, 0, 1.0, 1.0, 1.0);
       }},
  };
  for (const Bad& k : cases) {
    ReactionFixture f;
    k.build(f);
    f.finish();
    // The check receives only the model, so the species table kept by the fixture must be copied
    // into it first.
    f.m.state.chem.ISCN = f.ISCN;
    try {
      check_reaction_tables(f.m);
      // Unlike FAIL, this does not return, so the remaining cases still run.
      ADD_FAILURE() << k.what;
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find(k.what), std::string::npos) << s.message();
      EXPECT_NE(s.code(), 0);
    }
  }
}

TEST(ReactionNetworkChecks, RunAfterTheDecompositionOfTheSetUp) {
  ReactionFixture f;
  const int a = f.species(601, 1.0), b = f.species(1, 1.0);
  f.site({a});
  // An empty product side is accepted, as is the missing b-plane below, since model 1 needs only
  // the o-plane.
  f.reaction(3, 1.0, 1.0, {{a, 1.0}, {b, 1.0}}, {});
  f.model = 1;
  const int o = f.species(701, 1.0);
  f.adsorbent(o, 0, 1.0, 1.0, 1.0);
  f.finish();
  f.m.state.chem.ISCN = f.ISCN;
  register_reaction_residual_services(f.m.chemistry_services, f.m.setup_services);
  EXPECT_NO_THROW(f.m.setup_services.PREPOS_08_IMOBL(f.m));
  ASSERT_EQ(f.m.seam_log.size(), 1u);
  EXPECT_EQ(f.m.seam_log[0], "PREPOS_08_IMOBL");  // the decomposition step itself, first
  // Taking the o-plane from a network that just passed makes the same service call throw, which
  // shows the checks run inside it.
  f.m.state.chem.LNOA(1) = 0;
  EXPECT_THROW(f.m.setup_services.PREPOS_08_IMOBL(f.m), Stop);
}

}  // namespace
}  // namespace qwm::testing
