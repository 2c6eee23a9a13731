#pragma once
// Umbrella header: the whole public interface of the core library.

#include <ox/types.h>
#include <ox/export.h>
#include <ox/refcounted.h>
#include <ox/hash.h>
#include <ox/math.h>
#include <ox/decimal.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/string_io.h>
#include <ox/version.h>
#include <ox/log.h>
#include <ox/error.h>
#include <ox/os.h>
#include <ox/time.h>
#include <ox/pcg_rng.h>
#include <ox/ds/vector.h>
#include <ox/ds/hashmap.h>
#include <ox/ds/typed_vectors.h>
#include <ox/data_type.h>
#include <ox/compress.h>
#include <ox/path.h>
#include <ox/fs.h>
#include <ox/file.h>
#include <ox/zip.h>
#include <ox/fs_zip.h>
