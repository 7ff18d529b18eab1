// Umbrella header of the JSON and configuration-reading library.
#pragma once

#include "jsonconfig/jsonctx.h"
#include "jsonconfig/json.h"
#include "jsonconfig/memcache.h"
