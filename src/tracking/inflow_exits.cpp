// Exits through variable inflow sides and the fixed point in the inflow
// nodes' new values.
#include "tracking/inflow_exits.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "setup/model.hpp"
#include "setup/state.hpp"
#include "setup/state/track.hpp"
#include "tracking/kernels.hpp"

namespace qwm {

namespace {

double distance(View2<const double> XZ, double x, double z, int n) {
  const double dx = x - XZ(n, 1), dz = z - XZ(n, 2);
  return std::sqrt(dx * dx + dz * dz);
}

// Whether (x, z), the end of a path inside element M, lies on a side of M
// between two nodes of code 2 or on such a node (within TOLTRK in both
// coordinates, as the interpolation takes a node's value): the nodes into
// node[] (0 for none) with their weights, the first node's the distance from
// the point to the second over the side's length.
bool on_inflow_side(View2<const double> XZ, View2<const int> IE, View1<const int> IB, int M,
                    double x, double z, double TOLTRK, int node[2], double weight[2]) {
  const int NN = IE(M, 4) == 0 ? 3 : 4;
  for (int j = 1; j <= NN; ++j) {
    const int n = IE(M, j);
    if (std::abs(x - XZ(n, 1)) <= TOLTRK && std::abs(z - XZ(n, 2)) <= TOLTRK) {
      if (IB(n) != 2) return false;
      node[0] = n;
      node[1] = 0;
      weight[0] = 1.0;
      weight[1] = 0.0;
      return true;
    }
  }
  for (int j = 1; j <= NN; ++j) {
    const int a = IE(M, j), b = IE(M, j == NN ? 1 : j + 1);
    if (IB(a) != 2 || IB(b) != 2) continue;
    const double sx = XZ(b, 1) - XZ(a, 1), sz = XZ(b, 2) - XZ(a, 2);
    const double L = std::sqrt(sx * sx + sz * sz);
    if (!(L > 0.0)) continue;
    const double off = std::abs((x - XZ(a, 1)) * sz - (z - XZ(a, 2)) * sx) / L;
    const double along = ((x - XZ(a, 1)) * sx + (z - XZ(a, 2)) * sz) / (L * L);
    if (off > TOLTRK || along < 0.0 || along > 1.0) continue;
    node[0] = a;
    node[1] = b;
    weight[0] = distance(XZ, x, z, b) / L;
    weight[1] = 1.0 - weight[0];
    return true;
  }
  return false;
}

}  // namespace

ElementWeights element_weights(Model& m) {
  return [&m](int M, int NN, double x, double z, double* DL) {
    tracking::R4 XX{}, YY{}, D{};
    for (int j = 1; j <= NN; ++j) {
      const int n = m.geometry.IE(M, j);
      XX[static_cast<std::size_t>(j)] = m.geometry.XZ(n, 1);
      YY[static_cast<std::size_t>(j)] = m.geometry.XZ(n, 2);
    }
    tracking::BASE1(m, XX, YY, x, z, M, NN, D);
    for (int j = 1; j <= NN; ++j) DL[j] = D[static_cast<std::size_t>(j)];
  };
}

void InflowExits::find(const TrackState& tr, View2<const double> XZ, View2<const int> IE, int NNP,
                       View1<const int> IB, View1<const double> COLD, View1<const double> CS,
                       double DELT, double TOLTRK, int depth, int full,
                       const ElementWeights* weights, const InflowSides* sides,
                       bool eulerian_rows) {
  exits_.clear();
  inlet_nodes_.clear();
  face_start_.clear();
  carried_.clear();
  routes_.clear();
  routed_.assign(static_cast<std::size_t>(NNP) + 1, 0);
  // Room for every node, so that the node loop below never allocates.
  exits_.reserve(static_cast<std::size_t>(NNP));
  inlet_nodes_.reserve(static_cast<std::size_t>(NNP));
  routes_.reserve(static_cast<std::size_t>(NNP));
  if (static_cast<int>(index_.size()) < NNP + 1)
    index_.assign(static_cast<std::size_t>(NNP) + 1, -1);
  depth_ = std::max(depth, 0);
  full_ = full;
  stored_ = 0;
  newest_ = -1;
  const auto inlet = [&](int n) {
    int& k = index_[static_cast<std::size_t>(n)];
    if (k < 0) {
      k = static_cast<int>(inlet_nodes_.size());
      inlet_nodes_.push_back(n);
    }
    return k;
  };
  for (int NP = 1; NP <= NNP; ++NP) {
    const int code = tr.NODEM(NP);
    if (code > 0) {
      // A path that ends on the inflow side just as the step is used up:
      // the water there enters as the step begins.
      Exit e{NP, {-1, -1, -1, -1}, {1.0, 0.0, 0.0, 0.0}, 0.0};
      if (on_inflow_side(XZ, IE, IB, code, tr.XYNODE(NP, 1), tr.XYNODE(NP, 2), TOLTRK, e.inlet,
                         e.weight)) {
        for (int j = 0; j < 2; ++j) e.inlet[j] = e.inlet[j] > 0 ? inlet(e.inlet[j]) : -1;
        exits_.push_back(e);
      } else if (weights != nullptr) {
        // Inside an element with inflow nodes (not on a node, where the
        // value is that node's alone): those nodes' part.
        const int M = code, NN = IE(M, 4) == 0 ? 3 : 4;
        const double x = tr.XYNODE(NP, 1), z = tr.XYNODE(NP, 2);
        int found = 0;
        bool on_node = false;
        for (int j = 1; j <= NN; ++j) {
          const int n = IE(M, j);
          on_node =
              on_node || (std::abs(x - XZ(n, 1)) <= TOLTRK && std::abs(z - XZ(n, 2)) <= TOLTRK);
          if (IB(n) == 2 && tr.NODEM(n) == 0) ++found;
        }
        if (found == 0 || on_node) continue;
        double DL[5] = {};
        (*weights)(M, NN, x, z, DL);
        int k = 0;
        for (int j = 1; j <= NN; ++j) {
          const int n = IE(M, j);
          if (IB(n) == 2 && tr.NODEM(n) == 0) {
            e.inlet[k] = inlet(n);
            e.weight[k++] = DL[j];
          } else {
            e.base += DL[j] * COLD(n);
          }
        }
        exits_.push_back(e);
      }
      continue;
    }
    if (code != -2 && code != -3) continue;
    const int n1 = tr.MTRAK(NP, 1), n2 = code == -3 ? tr.MTRAK(NP, 2) : 0;
    const bool in1 = IB(n1) == 2, in2 = n2 != 0 && IB(n2) == 2;
    if (!in1 && !in2) continue;
    Exit e{NP, {-1, -1, -1, -1}, {1.0, 0.0, 0.0, 0.0}, 0.0};
    if (code == -3) {
      // The weight of n1 is the distance from the exit point to n2 over the
      // side's length, as the tracking weighs the two ends.
      const double F = distance(XZ, tr.XYNODE(NP, 1), tr.XYNODE(NP, 2), n2) /
                       distance(XZ, XZ(n1, 1), XZ(n1, 2), n2);
      e.weight[0] = F;
      e.weight[1] = 1.0 - F;
    }
    const double tau = tr.DTRAK(NP);
    const int ends[2] = {n1, n2};
    const bool inflow[2] = {in1, in2};
    for (int j = 0; j < 2; ++j) {
      if (ends[j] == 0) continue;
      if (inflow[j]) {
        e.inlet[j] = inlet(ends[j]);
      } else {
        // An end that is no inflow node keeps the tracking's value there.
        const double a = COLD(ends[j]);
        e.base += e.weight[j] * (a + (CS(ends[j]) - a) * tau / DELT);
      }
    }
    exits_.push_back(e);
  }
  fed_ = eulerian_rows && !exits_.empty();
  if (sides != nullptr && (fed_ || !eulerian_rows)) route(*sides, NNP, CS, inlet);
  for (int n : inlet_nodes_) index_[static_cast<std::size_t>(n)] = -1;
  own_ = false;
  const std::size_t n = inlet_nodes_.size(), h = static_cast<std::size_t>(depth_) + 1;
  x_.assign(n * h, 0.0);
  g_.assign(n * h, 0.0);
  f_.assign(static_cast<std::size_t>(std::max(full_, 0)) * h, 0.0);
  next_.assign(n, 0.0);
  old_.assign(n, 0.0);
  level_.assign(n, 0.0);
}

void InflowExits::carried_volumes(const InflowSides& sides, std::size_t N) {
  carried_volume_.assign(N, 0.0);
  for (const Exit& e : exits_)
    for (int j = 0; j < 4; ++j)
      if (e.inlet[j] >= 0)
        carried_volume_[static_cast<std::size_t>(
            inlet_nodes_[static_cast<std::size_t>(e.inlet[j])])] +=
            sides.mass[static_cast<std::size_t>(e.node)] * e.weight[j];
}

void InflowExits::route(const InflowSides& sides, int NNP, View1<const double> CS,
                        const std::function<int(int)>& inlet) {
  const std::size_t N = static_cast<std::size_t>(NNP) + 1, E = sides.edges.size();
  if (sides.inflow.size() < N || sides.mass.size() < N) return;
  // The volume each inflow node's exits carry into the interior.
  carried_volumes(sides, N);
  // The sides by their upstream node (out) and by their downstream one (in):
  // edge_start_[0..N] and [N + 1..2N + 1] into edge_index_[0..E) and [E..2E).
  edge_start_.assign(2 * N + 2, 0);
  edge_index_.assign(2 * E, 0);
  for (const InflowSides::Edge& d : sides.edges) {
    ++edge_start_[static_cast<std::size_t>(d.from) + 1];
    ++edge_start_[N + 1 + static_cast<std::size_t>(d.to) + 1];
  }
  for (std::size_t i = 1; i <= N; ++i) {
    edge_start_[i] += edge_start_[i - 1];
    edge_start_[N + 1 + i] += edge_start_[N + i];
  }
  pending_.assign(N, 0);
  edge_fill_.assign(edge_start_.begin(), edge_start_.end());
  for (std::size_t k = 0; k < E; ++k) {
    const std::size_t a = static_cast<std::size_t>(sides.edges[k].from),
                      b = static_cast<std::size_t>(sides.edges[k].to);
    edge_index_[edge_fill_[a]++] = k;
    edge_index_[E + edge_fill_[N + 1 + b]++] = k;
    ++pending_[b];
  }
  // Downstream in order (sides that close a loop carry nothing): each node
  // passes on what came in from upstream and what its own exits leave of its
  // inflow, shared among its downstream sides by their weights.  At the last
  // inflow node of a side (no side downstream) what is left is not moved: it
  // is the water that enters there and leaves through the boundary beyond
  // within the step (the oblique plane at Courant 2: 0.45-0.6 of a unit
  // step's volume at the two ends), whose value is that node's own.
  incoming_.assign(E, 0.0);
  order_.clear();
  order_.reserve(N);
  for (std::size_t i = 1; i < N; ++i)
    if (pending_[i] == 0 && edge_start_[i + 1] > edge_start_[i])
      order_.push_back(static_cast<int>(i));
  for (std::size_t q = 0; q < order_.size(); ++q) {
    const std::size_t i = static_cast<std::size_t>(order_[q]);
    double in = 0.0;
    Route r{static_cast<int>(i), -1, {-1, -1}, {0.0, 0.0}, CS(static_cast<int>(i)), sides.mass[i]};
    int ups = 0;
    for (std::size_t t = edge_start_[N + 1 + i]; t < edge_start_[N + 2 + i]; ++t) {
      // (A third side into one node, which a plane's sides do not give,
      // passes nothing on.)
      const std::size_t k = edge_index_[E + t];
      if (ups < 2 && incoming_[k] > 0.0) {
        in += incoming_[k];
        r.up[ups] = inlet(sides.edges[k].from);
        r.in[ups++] = incoming_[k];
      }
    }
    const double out = std::max(0.0, in + (sides.inflow[i] - carried_volume_[i]));
    double wsum = 0.0;
    for (std::size_t t = edge_start_[i]; t < edge_start_[i + 1]; ++t)
      wsum += sides.edges[edge_index_[t]].weight;
    for (std::size_t t = edge_start_[i]; t < edge_start_[i + 1]; ++t) {
      const std::size_t k = edge_index_[t];
      incoming_[k] = wsum > 0.0 ? out * (sides.edges[k].weight / wsum) : 0.0;
      const std::size_t b = static_cast<std::size_t>(sides.edges[k].to);
      if (--pending_[b] == 0) order_.push_back(static_cast<int>(b));
    }
    if (ups > 0 && r.mass > 0.0) {
      r.self = inlet(r.node);
      routes_.push_back(r);
      routed_[i] = fed_ ? 0 : 1;
    }
  }
}

namespace {

// The inflow nodes (code 2 whose own path left at once) that record NP's
// value reads, with their weights, into node[] and weight[]; their count.
// exit: the path left through the boundary in the step (codes -2, -3).
int inflow_parts(const TrackState& tr, View2<const double> XZ, View2<const int> IE,
                 View1<const int> IB, int NP, double TOLTRK, const ElementWeights& weights,
                 int node[4], double weight[4], bool& exit) {
  const auto inflow = [&](int n) { return n >= 1 && IB(n) == 2 && tr.NODEM(n) == 0; };
  const int code = tr.NODEM(NP);
  int k = 0;
  exit = code == -2 || code == -3;
  if (code == -2 || code == -3) {
    const int n1 = tr.MTRAK(NP, 1), n2 = code == -3 ? tr.MTRAK(NP, 2) : 0;
    double F = 1.0;
    if (code == -3)
      F = distance(XZ, tr.XYNODE(NP, 1), tr.XYNODE(NP, 2), n2) /
          distance(XZ, XZ(n1, 1), XZ(n1, 2), n2);
    if (inflow(n1)) {
      node[k] = n1;
      weight[k++] = F;
    }
    if (inflow(n2)) {
      node[k] = n2;
      weight[k++] = 1.0 - F;
    }
  } else if (code == -4) {
    const double W = tr.DTRAK(NP);
    const int ends[2] = {tr.MTRAK(NP, 1), tr.MTRAK(NP, 2)};
    const double w[2] = {1.0 - W, W};
    for (int j = 0; j < 2; ++j)
      if (inflow(ends[j])) {
        node[k] = ends[j];
        weight[k++] = w[j];
      }
  } else if (code > 0) {
    const int M = code, NN = IE(M, 4) == 0 ? 3 : 4;
    const double x = tr.XYNODE(NP, 1), z = tr.XYNODE(NP, 2);
    bool any = false;
    for (int j = 1; j <= NN; ++j) any = any || inflow(IE(M, j));
    if (!any) return 0;
    // On a node the value is that node's alone, as the interpolation takes it.
    for (int j = 1; j <= NN; ++j) {
      const int n = IE(M, j);
      if (std::abs(x - XZ(n, 1)) <= TOLTRK && std::abs(z - XZ(n, 2)) <= TOLTRK) {
        if (!inflow(n)) return 0;
        node[0] = n;
        weight[0] = 1.0;
        return 1;
      }
    }
    double DL[5] = {};
    weights(M, NN, x, z, DL);
    for (int j = 1; j <= NN; ++j)
      if (inflow(IE(M, j))) {
        node[k] = IE(M, j);
        weight[k++] = DL[j];
      }
  }
  return k;
}

}  // namespace

void InflowExits::conserve_rates(const TrackState& tr, View2<const double> XZ, View2<const int> IE,
                                 int NNP, View1<const int> IB, View1<const double> a,
                                 View1<const double> P, View1<double> R, double TOLTRK,
                                 const ElementWeights& weights, bool eulerian_rows) {
  read_.assign(static_cast<std::size_t>(NNP) + 1, 0.0);
  int node[4];
  double weight[4];
  bool exit = false;
  // What the paths that end inside the mesh read of each inflow node; the
  // paths that left drop their inflow parts.
  for (int NP = 1; NP <= NNP; ++NP) {
    const int k = inflow_parts(tr, XZ, IE, IB, NP, TOLTRK, weights, node, weight, exit);
    for (int j = 0; j < k; ++j) {
      if (exit)
        R(NP) -= weight[j] * P(node[j]);
      else
        read_[static_cast<std::size_t>(node[j])] += a(NP) * weight[j];
    }
  }
  // Per inflow node: the share of what is read that the paths keep (read_
  // becomes that factor), and its own row's part.
  for (int n = 1; n <= NNP; ++n) {
    if (IB(n) != 2 || tr.NODEM(n) != 0) continue;
    double& b = read_[static_cast<std::size_t>(n)];
    const double own = eulerian_rows ? 0.0 : a(n);
    if (b > own) {
      b = own / b;
      if (!eulerian_rows) R(n) = 0.0;
    } else {
      if (!eulerian_rows && a(n) > 0.0) R(n) = P(n) * ((a(n) - b) / a(n));
      b = 1.0;
    }
  }
  for (int NP = 1; NP <= NNP; ++NP) {
    const int k = inflow_parts(tr, XZ, IE, IB, NP, TOLTRK, weights, node, weight, exit);
    if (exit) continue;
    for (int j = 0; j < k; ++j)
      R(NP) += weight[j] * P(node[j]) * (read_[static_cast<std::size_t>(node[j])] - 1.0);
  }
}

void InflowExits::feed_rows(bool on) {
  own_ = on && fed_;
  const std::size_t h = static_cast<std::size_t>(depth_) + 1;
  x_.assign(values() * h, 0.0);
  g_.assign(values() * h, 0.0);
  next_.assign(values(), 0.0);
}

void InflowExits::start(View1<const double> iterate, double omega, View1<const double> old) {
  passes_ = 0;
  stored_ = 0;
  newest_ = -1;
  omega_ = omega;
  const bool from_old = faces() && old.extent() > 0;
  for (std::size_t i = 0; i < inlet_nodes_.size(); ++i) {
    next_[i] = old_[i] =
        from_old ? passed_on(i, [&](int n) { return old(n); }) : iterate(inlet_nodes_[i]);
    level_[i] = omega_ * next_[i] + (1.0 - omega_) * old_[i];
    if (own_)
      next_[inlet_nodes_.size() + i] = from_old ? old(inlet_nodes_[i]) : iterate(inlet_nodes_[i]);
  }
}

void InflowExits::begin_faces() {
  face_start_.clear();
  carried_.clear();
  carried_node_.clear();
  carried_coef_.clear();
  face_terms_.clear();
  face_rate_.assign(inlet_nodes_.size(), 0.0);
  for (std::size_t k = 0; k < inlet_nodes_.size(); ++k)
    index_[static_cast<std::size_t>(inlet_nodes_[k])] = static_cast<int>(k);
}

void InflowExits::add_face(int n, int j, double a) {
  face_terms_.push_back({index_[static_cast<std::size_t>(n)], j, a});
}

void InflowExits::add_inflow(int n, double r) {
  face_rate_[static_cast<std::size_t>(index_[static_cast<std::size_t>(n)])] += r;
}

void InflowExits::end_faces() {
  for (int n : inlet_nodes_) index_[static_cast<std::size_t>(n)] = -1;
  std::stable_sort(face_terms_.begin(), face_terms_.end(),
                   [](const FaceTerm& a, const FaceTerm& b) { return a.inlet < b.inlet; });
  const std::size_t n = inlet_nodes_.size();
  face_start_.assign(n + 1, 0);
  face_node_.clear();
  face_coef_.clear();
  std::size_t t = 0;
  for (std::size_t k = 0; k < n; ++k) {
    face_start_[k] = face_node_.size();
    const double r = face_rate_[k];
    for (; t < face_terms_.size() && face_terms_[t].inlet == static_cast<int>(k); ++t) {
      if (!(r > 0.0)) continue;
      face_node_.push_back(face_terms_[t].node);
      face_coef_.push_back(face_terms_[t].coef / r);
    }
  }
  face_start_[n] = face_node_.size();
}

double InflowExits::pass(View1<double> result, bool combine, double tol) {
  const int inflow = inlets(), n = static_cast<int>(values()), H = depth_ + 1;
  ++passes_;
  newest_ = (newest_ + 1) % H;
  stored_ = std::min(stored_ + 1, H);
  double* x = &x_[static_cast<std::size_t>(newest_) * n];
  double* g = &g_[static_cast<std::size_t>(newest_) * n];
  double change = 0.0, size = 0.0;
  for (int i = 0; i < n; ++i) {
    x[i] = next_[static_cast<std::size_t>(i)];
    // Past the inflow values: the inflow nodes' own values (feed_rows).
    g[i] = i < inflow ? passed_on(static_cast<std::size_t>(i), [&](int j) { return result(j); })
                      : result(inlet_nodes_[static_cast<std::size_t>(i - inflow)]);
    change = std::max(change, std::abs(g[i] - x[i]));
    size = std::max(size, std::abs(g[i]));
  }
  if (combine)
    for (int i = 1; i <= full_; ++i)
      f_[static_cast<std::size_t>(newest_) * full_ + static_cast<std::size_t>(i - 1)] = result(i);
  const double measured = change == 0.0 ? 0.0 : (size > 0.0 ? change / size : INFINITY);
  if (measured <= tol) return measured;

  // Entries by age (0 the newest) and their changes r = g - x.
  const auto slot = [&](int age) { return (newest_ - age + H) % H; };
  const auto r = [&](int age, int i) {
    const std::size_t s = static_cast<std::size_t>(slot(age)) * n + static_cast<std::size_t>(i);
    return g_[s] - x_[s];
  };
  // The least-squares weights theta of the older entries: least
  // |r_0 + sum theta_a (r_a - r_0)|; an entry that leaves the system
  // singular is dropped, the oldest first.
  double theta[8] = {};
  int m = std::min(stored_ - 1, 7);
  for (; m >= 1; --m) {
    double A[8][8] = {}, b[8] = {};
    for (int a = 1; a <= m; ++a) {
      for (int c = a; c <= m; ++c) {
        double s = 0.0;
        for (int i = 0; i < n; ++i) s += (r(a, i) - r(0, i)) * (r(c, i) - r(0, i));
        A[a - 1][c - 1] = A[c - 1][a - 1] = s;
      }
      double s = 0.0;
      for (int i = 0; i < n; ++i) s -= (r(a, i) - r(0, i)) * r(0, i);
      b[a - 1] = s;
    }
    // Each column scaled to unit length: the older changes are far larger
    // than the newer ones, which must not read as a singular system.
    double D[8] = {};
    bool singular = false;
    for (int a = 0; a < m; ++a) {
      D[a] = std::sqrt(A[a][a]);
      singular = singular || !(D[a] > 0.0);
    }
    for (int a = 0; a < m && !singular; ++a) {
      for (int c = 0; c < m; ++c) A[a][c] /= D[a] * D[c];
      b[a] /= D[a];
    }
    // Gaussian elimination with partial pivoting.
    for (int k = 0; k < m && !singular; ++k) {
      int p = k;
      for (int i = k + 1; i < m; ++i)
        if (std::abs(A[i][k]) > std::abs(A[p][k])) p = i;
      if (!(std::abs(A[p][k]) > 1.0E-12)) {
        singular = true;
        break;
      }
      if (p != k) {
        std::swap(A[p], A[k]);
        std::swap(b[p], b[k]);
      }
      for (int i = k + 1; i < m; ++i) {
        const double f = A[i][k] / A[k][k];
        for (int j = k; j < m; ++j) A[i][j] -= f * A[k][j];
        b[i] -= f * b[k];
      }
    }
    if (singular) continue;
    for (int k = m - 1; k >= 0; --k) {
      double s = b[k];
      for (int j = k + 1; j < m; ++j) s -= A[k][j] * theta[j];
      theta[k] = s / A[k][k];
    }
    for (int k = 0; k < m; ++k) theta[k] /= D[k];
    if (std::all_of(theta, theta + m, [](double t) { return std::isfinite(t); })) break;
  }
  if (m < 1) m = 0;
  // The next inflow values (and iterate): g_0 + sum theta_a (g_a - g_0).
  for (int i = 0; i < n; ++i) {
    const double g0 = g[i];
    double v = g0;
    for (int a = 1; a <= m; ++a)
      v += theta[a - 1] *
           (g_[static_cast<std::size_t>(slot(a)) * n + static_cast<std::size_t>(i)] - g0);
    next_[static_cast<std::size_t>(i)] = v;
  }
  if (combine && m >= 1)
    for (int i = 1; i <= full_; ++i) {
      const std::size_t k = static_cast<std::size_t>(i - 1);
      const double f0 = f_[static_cast<std::size_t>(newest_) * full_ + k];
      double v = f0;
      for (int a = 1; a <= m; ++a)
        v += theta[a - 1] * (f_[static_cast<std::size_t>(slot(a)) * full_ + k] - f0);
      result(i) = v;
    }
  return measured;
}

}  // namespace qwm
