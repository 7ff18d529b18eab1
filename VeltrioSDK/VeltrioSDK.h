// Veltrio front end: public headers.
#pragma once

#include "VeltrioSDK/IDocumentClassifier.h"
#include "VeltrioSDK/Toast.h"
