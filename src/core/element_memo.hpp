#pragma once
// What a pure element kernel formed for each element, kept with the bytes of
// the inputs it was formed from: a later call on the same element whose
// inputs are the same bytes takes the kept result instead of forming it
// again.  The kernels of the heat and transport steps are functions of their
// inputs alone, and under steady flow those inputs repeat at every pass of a
// step and at every step.  Bytes are compared, so a result is reused only
// for exactly the inputs that gave it (+0 and -0 differ, so do two NaNs of
// other bits: only a miss more); a padding byte that differs is a miss too.
//
// Keeping costs a copy of key and result per element.  Where the inputs
// change at every call (transient flow without passes, an iterate in the
// key), two calls in a row without a single hit make the memo keep only
// every kSample-th element, until one of those hits again.
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace qwm {

class ElementMemo {
 public:
  // Most memory a memo takes; a mesh whose results would need more keeps
  // none (every call forms its result, as without a memo).
  static constexpr std::size_t kMaxBytes = std::size_t{48} << 20;
  // The elements kept while the memo finds no hits: 1, 1 + kSample, ...
  static constexpr int kSample = 64;

  // Opens a call over elements 1..NEL, each with a key of `key_bytes` and a
  // result of `value_bytes`.  Kept results stay while the sizes stay.
  void prepare(int NEL, std::size_t key_bytes, std::size_t value_bytes) {
    if (lookups_ > 0) cold_ = hits_ == 0 ? cold_ + 1 : 0;
    lookups_ = hits_ = 0;
    const std::size_t n = static_cast<std::size_t>(NEL > 0 ? NEL : 0);
    const std::size_t stride = round8(key_bytes) + round8(value_bytes);
    if (n == count_ && key_bytes == key_ && value_bytes == value_) return;
    count_ = n;
    key_ = key_bytes;
    value_ = value_bytes;
    stride_ = stride;
    cold_ = 0;
    held_.assign(n, 0);
    on_ = n > 0 && stride <= kMaxBytes / n;
    // (only entries marked held are read: no clearing)
    bytes_ = on_ ? std::make_unique_for_overwrite<unsigned char[]>(n * stride) : nullptr;
  }

  // Element M's result into `out`: the kept one when `parts` are the bytes
  // it was kept with, else form() (which fills `out`), then kept.
  template <class Value, class Form, class... Parts>
  void get(int M, Value& out, const Form& form, const Parts&... parts) {
    static_assert(std::is_trivially_copyable_v<Value>);
    static_assert((std::is_trivially_copyable_v<Parts> && ...));
    if (!on_ || (cold_ >= 2 && (M - 1) % kSample != 0)) {
      form();
      return;
    }
    assert(M >= 1 && static_cast<std::size_t>(M) <= count_);
    assert(sizeof(Value) == value_ && (sizeof(Parts) + ...) == key_);
    ++lookups_;
    const std::size_t e = static_cast<std::size_t>(M - 1);
    unsigned char* key = bytes_.get() + e * stride_;
    unsigned char* value = key + round8(key_);
    if (held_[e] != 0 && same(key, parts...)) {
      ++hits_;
      std::memcpy(&out, value, sizeof(Value));
      return;
    }
    form();
    unsigned char* p = key;
    ((std::memcpy(p, &parts, sizeof(Parts)), p += sizeof(Parts)), ...);
    std::memcpy(value, &out, sizeof(Value));
    held_[e] = 1;
  }

  // The key size of `parts`, for prepare.
  template <class... Parts>
  static constexpr std::size_t key_size() {
    return (sizeof(Parts) + ...);
  }

 private:
  static constexpr std::size_t round8(std::size_t n) { return (n + 7) / 8 * 8; }

  template <class... Parts>
  static bool same(const unsigned char* key, const Parts&... parts) {
    bool eq = true;
    ((eq = eq && std::memcmp(key, &parts, sizeof(Parts)) == 0, key += sizeof(Parts)), ...);
    return eq;
  }

  std::size_t count_ = 0, key_ = 0, value_ = 0, stride_ = 0;
  bool on_ = false;
  // The lookups and hits of the call that prepare opened, and the calls in
  // a row that had lookups and no hit.
  long lookups_ = 0, hits_ = 0;
  int cold_ = 0;
  std::vector<unsigned char> held_;
  std::unique_ptr<unsigned char[]> bytes_;
};

}  // namespace qwm
