#pragma once
// Event codes of the two run records, passed through the executive's service
// table by the executive and the process drivers.

namespace qwm {

// Event codes of the CPU-time record (GET_RUNTIME_RECORD).
inline constexpr int kCpuLocation = 1;    // a process block's marker (level 3)
inline constexpr int kCpuEndCoupled = 9;  // end of a coupling iteration (level 2)
inline constexpr int kCpuSteadyBegin = 101;
inline constexpr int kCpuSteadyEnd = 199;
inline constexpr int kCpuTransientBegin = 901;
inline constexpr int kCpuStepBegin = 910;
inline constexpr int kCpuStepEnd = 990;
inline constexpr int kCpuTransientEnd = 998;
inline constexpr int kCpuRunEnd = 999;

// Event codes of the general iteration record (ITER_COUNTER_GEN).
inline constexpr int kIterFlow = 1;          // a Picard iteration of flow has ended
inline constexpr int kIterChem = 3;          // a transport iteration of chemistry has ended
inline constexpr int kIterModuleEnd = 9;     // a module's iterations have ended
inline constexpr int kIterCoupled = 100;     // a coupling iteration has ended
inline constexpr int kIterNoCoupling = 801;  // a single-pass loop
inline constexpr int kIterCoupledEnd = 990;  // the coupling loop has ended
inline constexpr int kIterStepEnd = 999;     // a step has ended

}  // namespace qwm
