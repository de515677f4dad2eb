#pragma once

#include "core/Date.h"
#include "core/Status.h"

// The engine and the data layer answer in the base layer's status and date types.
namespace store {
using core::Date;
using core::Result;
using core::Status;
} // namespace store
