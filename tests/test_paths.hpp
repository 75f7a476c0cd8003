#pragma once
// Where this build's source tree, qwm program and reference programs are.
// The values are defined in a source file the build writes for each test
// program, so that no compile command of a test names a folder: a clone in
// another folder compiles the same objects (and a compiler cache serves it).
namespace qwm::testing::paths {

extern const char* const source_dir;
extern const char* const binary;
// The path of the reference program `name` (as "oracle_format"); the test
// programs see QWM_ORACLE_<NAME> only where the build has that program.
const char* oracle(const char* name);

}  // namespace qwm::testing::paths

#define QWM_SOURCE_DIR (::qwm::testing::paths::source_dir)
#define QWM_BINARY (::qwm::testing::paths::binary)
