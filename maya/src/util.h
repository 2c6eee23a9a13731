#pragma once
// The host layer's shared helpers, in four rooms: the host queries
// (host_queries.h), the plug readers (plug_readers.h), the connection walkers
// and node lookups (connection_walkers.h) and the scene upgrade's moves of old
// attributes (upgrade_moves.h).

#include "src/connection_walkers.h"
#include "src/host_queries.h"
#include "src/plug_readers.h"
#include "src/upgrade_moves.h"
