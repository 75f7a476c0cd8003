#pragma once
// One node's chemistry tables for the user laws: eight species, three kinetic
// reactions, two mass-action rows and two user mass-action laws, with the
// laws reached through the chemistry table as the residuals reach them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "chemistry/rate_laws/rate_laws.hpp"
#include "setup/model.hpp"
#include "test_support.hpp"

namespace qwm::testing {

struct LawFixture {
  static constexpr int kSpecies = 8, kReactions = 3, kList = 12, kRows = 2, kLaws = 2;
  static constexpr double kSentinel = -777.25;

  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir dir;

  RArr1 CW = RArr1(kSpecies), CWLOG = RArr1(kSpecies);
  IArr1 KRTYP = IArr1(kReactions), NSPLAW = IArr1(kReactions);
  IArr2 IGSLAW = IArr2(kList, kReactions);
  RArr2 PARLAW = RArr2(kList, kReactions);
  RArr1 EKMQR = RArr1(kRows);
  IArr2 ISCN = IArr2(kSpecies, 5);
  IArr1 NSPQR = IArr1(kRows);
  IArr2 MGSQR = IArr2(kList, kRows);
  RArr2 STCQR = RArr2(kList, kRows);
  RArr1 RRATE = RArr1(kReactions);
  IArr1 NSPUS = IArr1(kLaws);
  IArr2 MGSUS = IArr2(kList, kLaws);
  RArr2 PARUS = RArr2(kList, kLaws);

  LawFixture() {
    register_rate_law_services(m.chemistry_services);
    for (int s = 1; s <= kSpecies; ++s) ISCN(s, 1) = 1;
    RRATE.fill(kSentinel);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, dir / "print.out", true);
  }

  std::string printout() {
    m.unit(1095).flush();
    return read_file(dir / "print.out");
  }

  // Reaction r of the given type whose list is species 1..n holding the
  // values a, with the parameters P.
  void law(int r, int type, const std::vector<double>& a, const std::vector<double>& P) {
    KRTYP(r) = type;
    NSPLAW(r) = static_cast<int>(a.size());
    for (int i = 1; i <= kList; ++i) PARLAW(i, r) = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      IGSLAW(static_cast<int>(i) + 1, r) = static_cast<int>(i) + 1;
      CW(static_cast<int>(i) + 1) = a[i];
    }
    for (std::size_t k = 0; k < P.size(); ++k) PARLAW(static_cast<int>(k) + 1, r) = P[k];
  }

  // CWLOG := log10 CW (0 gives -infinity, read back as 0).
  void logs() {
    for (int s = 1; s <= kSpecies; ++s) CWLOG(s) = std::log10(CW(s));
  }

  double rate(int r, double t, int flag = 0) {
    m.chemistry_services.RUSRLW(m, {r, CW, KRTYP, NSPLAW, IGSLAW, PARLAW, t, EKMQR, ISCN, NSPQR,
                                    MGSQR, STCQR, flag, RRATE});
    return RRATE(r);
  }
  double rate_log(int r, double t, int flag = 0) {
    logs();
    m.chemistry_services.RUSRLW_LOG(m, {r, CWLOG, KRTYP, NSPLAW, IGSLAW, PARLAW, t, EKMQR, ISCN,
                                        NSPQR, MGSQR, STCQR, flag, RRATE});
    return RRATE(r);
  }

  // User mass-action law p over the given species, with its parameters.
  void mass_action(int p, const std::vector<int>& species, const std::vector<double>& P) {
    NSPUS(p) = static_cast<int>(species.size()) + 1;
    for (std::size_t i = 0; i < species.size(); ++i) MGSUS(static_cast<int>(i) + 1, p) = species[i];
    for (std::size_t k = 0; k < P.size(); ++k) PARUS(static_cast<int>(k) + 1, p) = P[k];
  }
  double residual(int p, int type, int flag = 0) {
    double R = kSentinel;
    m.chemistry_services.USERMA(m, {p, NSPUS, MGSUS, PARUS, CW, type, EKMQR, ISCN, NSPQR, MGSQR,
                                    STCQR, flag, R});
    return R;
  }
  double residual_log(int p, int type, int flag = 0) {
    logs();
    double R = kSentinel;
    m.chemistry_services.USERMA_LOG(m, {p, NSPUS, MGSUS, PARUS, CWLOG, type, EKMQR, ISCN, NSPQR,
                                        MGSQR, STCQR, flag, R});
    return R;
  }
};

inline bool close_rel(double x, double y, double tol) {
  return std::fabs(x - y) <= tol * std::fabs(y);
}

}  // namespace qwm::testing
