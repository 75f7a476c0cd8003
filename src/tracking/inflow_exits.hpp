#pragma once
// Paths that leave the mesh through a variable inflow side.
//
// A backward path that reaches the boundary at nodes of a variable side
// (code 2) before its step is used up stands for water that entered during
// the step: its value is the side's value during the step, the new values
// of the side's nodes, interpolated at the exit point.  Those are unknowns
// of the same step, so a process solves its step to a fixed point in them:
// the exits read the inflow nodes' values of the current iterate, and the
// iterate is accelerated by an Anderson step on those values (the solution
// is affine in them, so on a strip whose inflow nodes move together the
// second pass's extrapolation is the fixed point).  A path that ends inside
// an element touching the inflow side (a step shorter than a cell's travel,
// or the fraction of a cell beyond whole ones) is an exit for the part of
// its value the inflow nodes carry: without it the column was short by that
// fraction of a cell's inflow (the strip at Courant 0.5: 2 % at t = 12).
//
// An exit's value is omega x_new + (1 - omega) x_old at the inflow nodes,
// omega the time weight of the side's own advective term: the exits then
// carry in what the side term takes from its inflow nodes, and the column
// holds what came in.  The first pass is the step as before (the exits at
// the inflow nodes' old values, as the tracking left them); the rest of
// each row is unchanged.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "core/column_view.hpp"

namespace qwm {

struct TrackState;
class Model;

// The interpolation weights DL[1..NN] at (x, z) in element M, as the
// tracking interpolates a value there.
using ElementWeights = std::function<void(int M, int NN, double x, double z, double* DL)>;
// Those of the run's mesh.
ElementWeights element_weights(Model& m);

// The bound of a step's fixed point in the inflow values, in solves (the
// coupling iteration of a process has its own bound).
inline constexpr int kInflowPasses = 20;

// The variable sides' inflow of a step, for the water that enters where two
// inflow sides meet.  The inflow nodes keep their old level, so their cells
// stand still while the water moves on: what enters through a node's part of
// the sides and no exit carries into the interior (the corner where two
// inflow sides meet: its cell touches the interior at a point, and its
// exits carried two thirds of its inflow or less) moves along the sides into
// the next inflow nodes' cells, downstream, and on to the sides' ends.
// Eulerian inflow rows pass on what their advective terms give, and their
// exits fell short at the corner in the same way: there the water moves
// into the next inflow nodes' rows (InflowExits::each_feed).
struct InflowSides {
  // Indexed by node (0..NNP): the volume that enters at the node in the step
  // (the column sums of the sides' inflow terms times the step), and the
  // lumped mass of the node's row (moisture content x retardation x lumped
  // measure), by which the exits' weights are volumes.
  std::vector<double> inflow, mass;
  // The sides between two inflow nodes, from the upstream node to the
  // downstream one along the flow; weight: the flux along the side, which
  // shares a node's outflow between two downstream sides.
  struct Edge {
    int from, to;
    double weight;
  };
  std::vector<Edge> edges;
};

class InflowExits {
 public:
  // The exits of the arrival records tr for nodes 1..NNP: codes -2 and -3
  // whose nodes include one of code 2 in IB, and paths that end inside an
  // element on a side between two such nodes, or on one (within TOLTRK).
  // COLD and CS: the old and the tracked values with the boundary values in
  // place, for the ends that are not inflow nodes (the tracking's own time
  // interpolation); XZ, IE: the mesh.  depth: the Anderson history; full:
  // the length of the iterates combined with the inflow values (0: inflow
  // values only).  With weights, a path that ends inside an element with
  // inflow nodes (code 2 whose own path left at once: no record) is an exit
  // too, for the part of its value those nodes carry: the water between the
  // inflow side and the end of the paths that just reach it (less than a
  // cell when the step's travel is) entered during the step as well.
  // With sides, what an inflow node's exits do not carry of its inflow
  // moves on along the sides: through the downstream inflow nodes' tracked
  // values (routed) or, with eulerian_rows (inflow rows in the Eulerian
  // form, which do not read them), into those rows (fed).
  void find(const TrackState& tr, View2<const double> XZ, View2<const int> IE, int NNP,
            View1<const int> IB, View1<const double> COLD, View1<const double> CS, double DELT,
            double TOLTRK, int depth = 3, int full = 0, const ElementWeights* weights = nullptr,
            const InflowSides* sides = nullptr, bool eulerian_rows = false);

  // The work a caller fills for find's sides (kept from step to step).
  InflowSides& sides() noexcept { return sides_; }

  // Whether inflow node n takes water along the sides (its CS is then its
  // old value plus what comes in less what goes on, at the inflow values of
  // the iterate; a side term that reads the node's old level reads COLD).
  bool routed(int n) const noexcept {
    return n >= 1 && static_cast<std::size_t>(n) < routed_.size() &&
           routed_[static_cast<std::size_t>(n)] != 0;
  }

  // Eulerian inflow rows (find's eulerian_rows) pass on through their exits
  // what their advective terms give, and do not read their tracked values:
  // the water moved along the sides enters their rows instead.  Each such
  // node takes what comes in from upstream at the upstream node's value and
  // passes as much on at its own (the values those rows pass on, at the
  // level the exits read last), so a uniform field stays uniform.
  // add(n, a): row n gains the solute a over the step.
  template <class Add>
  void each_feed(Add&& add) const {
    if (!fed_) return;
    for (const Route& r : routes_) {
      double a = moved(r);
      if (own_) {
        // Less the part the rows take at their new values (each_feed_link).
        double held = -(r.in[0] + r.in[1]) * own_value(r.self);
        for (int j = 0; j < 2; ++j)
          if (r.up[j] >= 0) held += r.in[j] * own_value(r.up[j]);
        a -= omega_ * held;
      }
      add(r.node, a);
    }
  }

  // With feed_rows: the feeds' terms in the rows' new values, link(n, j, a):
  // row n's feed holds a x_j (x the new values; the caller moves it into
  // the matrix).  Nothing without feed_rows.
  template <class Link>
  void each_feed_link(Link&& link) const {
    if (!fed_ || !own_) return;
    for (const Route& r : routes_) {
      link(r.node, r.node, -omega_ * (r.in[0] + r.in[1]));
      for (int j = 0; j < 2; ++j)
        if (r.up[j] >= 0)
          link(r.node, inlet_nodes_[static_cast<std::size_t>(r.up[j])], omega_ * r.in[j]);
    }
  }

  // Feeds taken partly into the rows (after find, before start): what a
  // feed moves at the inflow nodes' levels is, at the fixed point, those
  // nodes' new values, and the part of it at the nodes' own values enters
  // the rows' matrix (the nodes of a side are neighbours); the rest is read
  // at the difference of the values passed on and the own values, both of
  // the fixed point (so the own values of the inflow nodes join the inflow
  // values the passes accelerate).  Read whole at the values passed on, a
  // change at an inflow node reached the next one downstream a pass later,
  // and a disturbance went along a side one node per pass, which no
  // combination of recent passes removes (the oblique plane at W 0.5 with
  // Gauss points, Courant 0.5, quadrilaterals, the sides' terms read at the
  // inflow nodes' own values: the step ran out of its 20 solves in steps 1
  // and 2 and took 17-19 after; now 12-13).
  void feed_rows(bool on);
  // Whether find left feeds into Eulerian rows (routes along the sides).
  bool feeds() const noexcept { return fed_ && !routes_.empty(); }

  // The old-time rates of the Lagrangian rows taken at the departure
  // points, R (as the interpolation left them from the nodal rates P), made
  // to keep the total the nodes hold, sum a_j R(j) = sum a_j P(j), where the
  // paths reach a variable inflow side; a_j is the weight with which the
  // rows apply node j's value.  The water that entered in the step had no
  // rate inside the mesh, so a path that left through the inflow side
  // (codes -2, -3) takes no part of the inflow nodes' rates, and an inflow
  // node (code 2, no record) is read by the paths that end near it with
  // its own weight a_i in all: those that read more share a_i (the strip
  // at an integer Courant number reads it twice over), and its own row
  // takes what they do not read.  Eulerian inflow rows (eulerian_rows)
  // apply their own rates whole, so the paths read none of them.  Read
  // plainly, the rows held the inflow nodes' rates once more than the
  // nodes did: the strip at time weight 0.5 was short by 7-23 % of what
  // came in.
  void conserve_rates(const TrackState& tr, View2<const double> XZ, View2<const int> IE, int NNP,
                      View1<const int> IB, View1<const double> a, View1<const double> P,
                      View1<double> R, double TOLTRK, const ElementWeights& weights,
                      bool eulerian_rows);

  // Work of a caller's weights a for conserve_rates (nodes 0..NNP).
  std::vector<double>& rate_weights() noexcept { return rate_weights_; }

  bool empty() const noexcept { return exits_.empty(); }
  void clear() noexcept {
    exits_.clear();
    fed_ = false;
    inlet_nodes_.clear();
    face_start_.clear();
    carried_.clear();
    routes_.clear();
    std::fill(routed_.begin(), routed_.end(), static_cast<unsigned char>(0));
  }
  int inlets() const noexcept { return static_cast<int>(inlet_nodes_.size()); }
  int exits() const noexcept { return static_cast<int>(exits_.size()); }
  // Passes since the last start (the solves of the step).
  int passes() const noexcept { return passes_; }

  // The start of the fixed point: the inflow values the first pass's exits
  // read, those of `iterate` (the tracking's own values there, the old
  // ones).  omega: the time weight of the new level in the exits' values,
  // that of the side's own advective term (so that what the exits carry in
  // is what the side takes from its inflow nodes).  With faces (below) the
  // inflow values are those the inflow rows pass on, the old ones from
  // `old` (the previous level), and the first pass's exits read them: the
  // caller applies them (apply) before it.
  void start(View1<const double> iterate, double omega = 1.0,
             View1<const double> old = View1<const double>());

  // Inflow rows kept in the Eulerian form take the side's inflow over their
  // part of the cell and pass on to the interior what their own advective
  // terms give: the boundary term and the element advection of the row,
  // sum_j a_j u_j, per unit inflow rate r.  The exits stand for the water
  // that crossed into the interior in the step, so they read that value (in
  // a column, the mean of the inflow node and its neighbour) instead of the
  // inflow node's own; reading the node's own, the column gained half the
  // difference per unit inflow in every step (+2.4 % at 60 cells, Courant
  // 2, t 12).  Between begin_faces and end_faces: inlet(n) tells whether n
  // is an inflow node of the exits, add_face(n, j, a) adds a u_j to inflow
  // node n's outflow, add_inflow(n, r) its inflow rate; a node without a
  // positive rate keeps its own value.
  void begin_faces();
  bool inlet(int n) const noexcept {
    return n >= 1 && static_cast<std::size_t>(n) < index_.size() &&
           index_[static_cast<std::size_t>(n)] >= 0;
  }
  void add_face(int n, int j, double a);
  void add_inflow(int n, double r);
  void end_faces();
  // The tracked value of an Eulerian inflow node n as its Lagrangian
  // neighbours' rows read it: base + sum a_j CS(j), set after the exits.
  // The node's own row measures its change against the old values of every
  // neighbour, the neighbours' rows theirs against the tracked value at n:
  // with the mass that the own row's consistent-mass terms leave at the
  // neighbours (what they carried in the step) carried at n instead, the
  // rows together hold what came in (Gauss points: the column was short by
  // a sixth of a cell's change per step, -0.5 % at t 24).  Between
  // begin_faces and end_faces; the terms' j are no inflow nodes.
  void add_carried(int n, double base) {
    carried_.push_back({n, base, carried_node_.size(), carried_node_.size()});
  }
  void add_carried_term(int j, double a) {
    carried_node_.push_back(j);
    carried_coef_.push_back(a);
    carried_.back().end = carried_node_.size();
  }
  bool faces() const noexcept { return !face_start_.empty(); }

  // The reciprocal time of every exit's node set to 1/DELT, where the
  // tracked times are kept.  The water there entered during the step, and
  // the side term takes its inflow over the whole step: measured over the
  // tracked time instead, the row weighs the rest of its terms by that time
  // and the column no longer holds what came in (on the strips the mass was
  // short by 0.1 WV DELT / t with the full weight omega; with omega scaled
  // by the square of the tracked part, which lost two thirds of the exits'
  // new part, by 0.6-0.7 WV DELT / t).
  void whole_step(View1<double> DTI, double DELT) const {
    const double r = 1.0 / DELT;
    for (const Exit& e : exits_) DTI(e.node) = r;
  }

  // One pass: `result` holds the pass's solution (nodes 1..NNP).  Returns
  // the change of the inflow values against those the pass's exits read,
  // max |g - x| over max |g| (0 when both are 0).  Where it exceeds tol, the
  // inflow values of the next pass are formed: the combination of the
  // recent passes' results whose change is least (Anderson); with combine,
  // `result` itself becomes that combination (the next iterate of a process
  // that measures its own change on every node).
  double pass(View1<double> result, bool combine, double tol = -1.0);

  // CS at every exit from the inflow values of the next pass.
  void apply(View1<double> CS) {
    each_exit([&](std::size_t k) { return next_[k]; }, CS);
  }

  // CS at every exit from value(n), the current value at inflow node n.
  template <class Value>
  void apply_from(Value&& value, View1<double> CS) {
    each_exit([&](std::size_t k) { return passed_on(k, value); }, CS);
  }

 private:
  struct Exit {
    int node;
    int inlet[4];  // index into inlet_nodes_, -1 for none
    double weight[4];
    double base;  // the part of the ends that are not inflow nodes
  };
  std::vector<Exit> exits_;
  // A route: inflow node `node` (inlet `self`) takes `in[j]` from inlets
  // up[j] and passes `in[0] + in[1]` of its own on (what its side term and
  // exits leave is added to that downstream); CS = base + (sum in v_up -
  // (in[0] + in[1]) v_self) / mass.
  struct Route {
    int node, self;
    int up[2];
    double in[2];
    double base, mass;
  };
  std::vector<Route> routes_;
  bool fed_ = false;  // the routes enter Eulerian rows, not CS
  // The solute route r brings into its node's cell in the step.
  double moved(const Route& r) const {
    const auto level = [&](int k) { return level_[static_cast<std::size_t>(k)]; };
    double v = -(r.in[0] + r.in[1]) * level(r.self);
    for (int j = 0; j < 2; ++j)
      if (r.up[j] >= 0) v += r.in[j] * level(r.up[j]);
    return v;
  }
  InflowSides sides_;
  std::vector<unsigned char> routed_;  // node -> has a route
  // Work of the routes, sized once per find.
  std::vector<double> carried_volume_, incoming_;
  std::vector<int> pending_, order_;
  std::vector<std::size_t> edge_start_, edge_index_, edge_fill_;
  void route(const InflowSides& sides, int NNP, View1<const double> CS,
             const std::function<int(int)>& inlet);
  // carried_volume_ from the exits, per node (N entries).
  void carried_volumes(const InflowSides& sides, std::size_t N);
  std::vector<int> inlet_nodes_;
  std::vector<int> index_;  // node -> inlet index, -1
  int depth_ = 3, full_ = 0, passes_ = 0;
  // feed_rows: the inflow nodes' own values follow the inflow values in
  // the fixed point (entries n .. 2n - 1 of next_ and the history).
  bool own_ = false;
  double own_value(int k) const { return next_[inlet_nodes_.size() + static_cast<std::size_t>(k)]; }
  // The length of the fixed point's values.
  std::size_t values() const noexcept { return (own_ ? 2 : 1) * inlet_nodes_.size(); }
  // History of the passes, depth_ + 1 entries in a ring: the inflow values
  // read (x), the results there (g), the whole results (f, with combine).
  std::vector<double> x_, g_, f_;
  std::vector<double> next_;  // inflow values of the next pass
  std::vector<double> old_;   // the old inflow values
  // The level of the inflow values the exits read last, omega new + (1 -
  // omega) old, per inlet.
  std::vector<double> level_;
  double omega_ = 1.0;
  // Faces: the terms of inlet k in [face_start_[k], face_start_[k + 1]).
  std::vector<std::size_t> face_start_;
  std::vector<int> face_node_;
  std::vector<double> face_coef_, face_rate_;
  struct Carried {
    int node;
    double base;
    std::size_t start, end;
  };
  std::vector<Carried> carried_;
  std::vector<int> carried_node_;
  std::vector<double> carried_coef_;
  struct FaceTerm {
    int inlet, node;
    double coef;
  };
  std::vector<FaceTerm> face_terms_;
  // The inflow value of inlet k from value(n) at the nodes.
  template <class Value>
  double passed_on(std::size_t k, Value&& value) const {
    if (face_start_.empty() || face_start_[k] == face_start_[k + 1]) return value(inlet_nodes_[k]);
    double v = 0.0;
    for (std::size_t t = face_start_[k]; t < face_start_[k + 1]; ++t)
      v += face_coef_[t] * value(face_node_[t]);
    return v;
  }
  // CS at every exit from new(k), the new value of inlet k.
  template <class New>
  void each_exit(New&& fresh, View1<double> CS) {
    for (std::size_t k = 0; k < level_.size(); ++k)
      level_[k] = omega_ * fresh(k) + (1.0 - omega_) * old_[k];
    for (const Exit& e : exits_) {
      double v = e.base;
      for (int j = 0; j < 4; ++j)
        if (e.inlet[j] >= 0) v += e.weight[j] * level_[static_cast<std::size_t>(e.inlet[j])];
      CS(e.node) = v;
    }
    if (!fed_)
      for (const Route& r : routes_) CS(r.node) = r.base + moved(r) / r.mass;
    for (const Carried& c : carried_) {
      double v = c.base;
      for (std::size_t t = c.start; t < c.end; ++t) v += carried_coef_[t] * CS(carried_node_[t]);
      CS(c.node) = v;
    }
  }
  int stored_ = 0, newest_ = -1;
  std::vector<double> rate_weights_;
  std::vector<double> read_;  // conserve_rates: per node, what the paths read of it
};

}  // namespace qwm
