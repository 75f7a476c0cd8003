#pragma once
// Sentinel magnitudes.  kBig starts a running maximum (-kBig) or minimum
// (kBig), bounds a residual that has diverged and stands for the travel time
// of a segment without flow; kHuge starts the running extremes of the
// transported totals and stands for the distribution ratio of a node without
// solid or dissolved mass.  The values can reach the results (an extreme
// over no node keeps its start), so each use keeps the size it has had.

namespace qwm {

inline constexpr double kBig = 1.0E38;
inline constexpr double kHuge = 1.0E99;

}  // namespace qwm
