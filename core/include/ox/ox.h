#pragma once
// Umbrella header: the whole public interface of the core library.

#include <ox/types.h>
#include <ox/export.h>
#include <ox/refcounted.h>
#include <ox/hash.h>
#include <ox/string.h>
