// Unexpected-call stubs with the type of the slot they fill: calling a routine
// through a pointer of another type is undefined, so each slot gets a stub of
// exactly its declared type. The stub runs Report (which records the call and
// answers the failure status) and hands back what its result type can carry:
// the status for an integer, nothing for void, null or zero otherwise.
#pragma once
#include <cstdint>
#include <type_traits>

namespace standin {

template <typename R>
R unexpectedResult(int32_t status) {
  if constexpr (std::is_void_v<R>) {
    (void)status;
  } else if constexpr (std::is_integral_v<R>) {
    return static_cast<R>(status);
  } else {
    return R{};
  }
}

template <int32_t (*Report)(), typename Fn>
struct TypedStub;
template <int32_t (*Report)(), typename R, typename... A>
struct TypedStub<Report, R(A...)> {
  static R call(A...) { return unexpectedResult<R>(Report()); }
};
template <int32_t (*Report)(), typename R, typename... A>
struct TypedStub<Report, R(A..., ...)> {
  static R call(A..., ...) { return unexpectedResult<R>(Report()); }
};

}  // namespace standin
