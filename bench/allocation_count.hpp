#pragma once
// Every allocation of the benchmark program is counted, so that a benchmark
// can show that the code it times allocates nothing.  Include in exactly one
// source file of a program (it replaces the global operator new).
#include <cstdlib>
#include <new>

static long long g_allocations = 0;

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
