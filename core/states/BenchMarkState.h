#pragma once
// The benchmark state, registered only in benchmark mode ("-openautomate").
// Idles until the benchmark harness exists.

#include "core/states/IdleState.h"

namespace zv {

class BenchMarkState : public IdleState {};

} // namespace zv
