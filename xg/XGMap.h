#pragma once
// The widget toolkit's ordered map: the support library's red-black map, with the same
// behaviour as TvMap (one implementation, two names).
#include "support/TvMap.h"

template <class K, class V> using XGMap = TvMap<K, V>;
