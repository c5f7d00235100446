#pragma once
// The library is built with hidden visibility; the functions declared in the
// interface header are the ones it exports.
#pragma GCC visibility push(default)
#include "common/general.h"
#pragma GCC visibility pop
