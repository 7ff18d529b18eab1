// Veltrio front end: public headers.
#pragma once

#include "VeltrioSDK/IDocumentClassifier.h"
#include "VeltrioSDK/Toast.h"
#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/DocumentAnswers.h"
