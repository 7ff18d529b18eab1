// Umbrella header of the JSON and configuration-reading library.
#pragma once

#include "jsonconfig/jsonctx.h"
#include "jsonconfig/json.h"
#include "jsonconfig/memcache.h"
#include "jsonconfig/number.h"
#include "jsonconfig/jsontokeniser.h"
#include "jsonconfig/jsonparsehelper.h"
#include "jsonconfig/jsonparser.h"
#include "jsonconfig/jsonwalk.h"
#include "jsonconfig/configparser.h"
