// A host of the installed library: the version it was built against, the
// installed resource folder as the package names it (its kind list and
// configuration asset), and one prediction through the engine facade.
#include <cstdio>
#include <string>

#include "VeltrioSDK/KYCDocumentList.h"
#include "VeltrioSDK/Resources.h"
#include "VeltrioSDK/VeltrioSDK.h"
#include "engine/Version.h"
#include "jsonconfig/jsonconfig.h"

static int fail(const char* what) {
  std::fprintf(stderr, "installed host: %s\n", what);
  return 1;
}

int main() {
  veltrio::engine::Common common;
  if (common.SDK_VERSION() != HOST_VERSION) return fail("version differs from the package's");

  _jsonvalue* info = parse_json_string(&json_ctx, common.getSDKInfo().value_or("").c_str(),
                                       nullptr, nullptr);
  if (info == nullptr) return fail("version information is not JSON");
  json_free_value(&json_ctx, info);

  veltrio::Resources::Folder = HOST_RESOURCES;
  if (!veltrio::Resources::path("AadhaarMask.ui")) return fail("no screen form in the resources");
  const auto listed = veltrio::KYCDocumentList::fromResource();
  const auto configured = veltrio::KYCDocumentList::fromAsset();  // decrypted in memory
  if (!listed || listed->empty() || listed != configured) {
    return fail("the installed kind list and configuration asset disagree");
  }

  veltrio::IDocumentClassifier engine;
  void* page = engine.CreateNewDocument(1, 1000, 700);
  engine.AddTextToDocument(page, "INCOME TAX DEPARTMENT", 40, 60, 420, 90, "", "");
  if (engine.Predict(page, nullptr) != nullptr) return fail("a prediction without a classifier");
  engine.DestroyDocument(page);
  std::puts("installed host: ok");
  return 0;
}
