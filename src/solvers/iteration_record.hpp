#pragma once
// The matrix-solver side of the iteration record.  PISS and BICGST report
// every iteration and their end through this interface; the run record plugs
// in here (it names the process from the current process code), and a solve
// that records nothing passes NoIterationRecord.
namespace qwm {

inline constexpr int kMtrxIteration = 91;  // a solver iteration has ended
inline constexpr int kMtrxEnd = 99;        // the solver has finished, converged or not

class IterationRecorder {
 public:
  virtual ~IterationRecorder() = default;
  // event: kMtrxIteration or kMtrxEnd; count: the iteration number or the
  // final count; residual: the solver's convergence measure.
  virtual void ITER_COUNTER_MTRX(int event, int count, double residual) = 0;
  // The solver `routine` ran out of iterations and the run goes on with its
  // last iterate (a solver that stops the run does not call this).
  virtual void unconverged(const char* routine) { (void)routine; }
};

class NoIterationRecord final : public IterationRecorder {
 public:
  void ITER_COUNTER_MTRX(int, int, double) override {}
};

}  // namespace qwm
