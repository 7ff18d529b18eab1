// Document engine: public headers.
#pragma once

#include "engine/TextHelpers.h"
#include "engine/DocConfiguration.h"
#include "engine/CompiledExpressions.h"
#include "engine/Version.h"
#include "engine/CustomFunctions.h"
#include "engine/PageStore.h"
#include "engine/ImageMatrix.h"
#include "engine/KeyMatcher.h"
#include "engine/EntityDetect.h"
#include "engine/Classification.h"
#include "engine/DocMarker.h"
#include "engine/ElementValues.h"
#include "engine/DataExtraction.h"
#include "engine/DocumentClassifier.h"
