#pragma once
// Whether a container may move a T by copying its bytes (TvArray does): true for trivially
// copyable types. A type that owns memory elsewhere and never points into itself says so with a
// specialisation beside its class (TvStringEx does).
#include <type_traits>

template <class T> struct TvMovesByBytes : std::bool_constant<std::is_trivially_copyable_v<T>> {};
