// Entity configuration loader on arbitrary texts: the records are read back,
// their patterns compiled and their levels and type codes derived, and
// everything is released again.
#include <cstdint>
#include <string>

#include "config_support.h"
#include "engine/CompiledExpressions.h"
#include "engine/DocConfiguration.h"

using namespace veltrio;
using veltrio::fuzz::LoadedList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  LoadedList out;
  const int rc = parse_entity_config(&out, text.c_str(), "../");
  FUZZ_CHECK(rc == 0 || rc == 12 || rc == 22);
  if (rc == 0) {
    fuzz::touchEntities(out);
    _DocumentClassifierStructure config{};
    config.entities = static_cast<_Entity*>(out.list);
    config.entityCount = out.count;
    initialize_entity_expression(&config);
    initialize_global_expression(&config);
    initailize_other_information(&config);
    for (int32_t i = 0; i < config.entityCount; ++i) {
      const _Entity& e = config.entities[i];
      FUZZ_CHECK(e.level >= 0 && e.level <= 3);
      for (int32_t t = 0; e.typeCodes != nullptr && t < e.TypeCount; ++t)
        FUZZ_CHECK(e.typeCodes[t] >= 0 && e.typeCodes[t] <= 4);
    }
    uninitialize_other_information(&config);
    uninitialize_global_expression(&config);
    uninitialize_entity_expression(&config);
  }
  FUZZ_CHECK(free_entity_config(&out) == 0);
  return 0;
}
