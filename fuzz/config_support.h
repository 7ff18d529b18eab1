// Reading back what a configuration loader produced: every record visited,
// every text read to its end, every count checked against its list.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/DocConfiguration.h"
#include "fuzz_support.h"

namespace veltrio::fuzz {

// Where a loader writes: the list pointer and the 32-bit count after it.
struct LoadedList {
  // The loader's output; each touch* function casts list to the record type it expects, and count
  // is the number of records.
  void* list = nullptr;
  int32_t count = 0;
};

// strlen reads every byte up to the terminator; a null text is skipped.
inline void touch(const char* text) {
  if (text != nullptr) (void)std::strlen(text);
}

// A list of texts; `null_entries` allows null entries.
inline void touchList(char* const* list, int32_t count, bool null_entries = false) {
  // A text list must hold 0 to 100 entries, and only an empty list may have a null pointer.
  FUZZ_CHECK(count >= 0 && count <= 100);
  if (count > 0) FUZZ_CHECK(list != nullptr);
  for (int32_t i = 0; i < count; ++i) {
    // Null entries count as failures unless null_entries is set.
    if (!null_entries) FUZZ_CHECK(list[i] != nullptr);
    touch(list[i]);
  }
}

// A member that takes a text or a list: with count 0 the field holds the
// text itself.
inline void touchTextOrList(char* const* field, int32_t count) {
  // With count 0, the field's own storage is read as a char* text rather than as a list.
  if (count == 0) {
    touch(reinterpret_cast<const char*>(field));
  } else {
    touchList(field, count);
  }
}

// Unlike touchList, this sets no upper bound on count. visit is called on each record in order.
template <typename Record, typename Visit>
void touchRecords(const Record* list, int32_t count, Visit visit) {
  FUZZ_CHECK(count >= 0);
  if (count > 0) FUZZ_CHECK(list != nullptr);
  for (int32_t i = 0; i < count; ++i) visit(list[i]);
}

// Walks every nested level of each document record: its texts, identification and pattern lists,
// data elements, and form types with their key-value markers.
inline void touchDocuments(const LoadedList& out) {
  touchRecords(static_cast<const _DocumentConfiguration*>(out.list), out.count,
               [](const _DocumentConfiguration& d) {
                 touch(d.DocName);
                 touch(d.DEFAULTSUBTYPE);
                 touch(d.FORMType);
                 touchList(d.IDENTIFICATION, d.IDENTIFICATIONCount);
                 touchList(d.PATTERNS, d.PATTERNSCount);
                 touchRecords(d.DATAELEMENTS, d.DATAELEMENTSCount, [](const _DataElement& e) {
                   touch(e.DataElement);
                   touch(e.DataType);
                   touch(e.Pattern);
                 });
                 touchRecords(d.FormTypes, d.FormTypesCount, [](const FormTypes& f) {
                   touch(f.NAME);
                   touchList(f.IDENTIFICATION, f.IDENTIFICATIONCount);
                   touchList(f.PATTERNS, f.PATTERNSCount);
                   touchList(f.TABLEMARKERS, f.TABLEMARKERSCount);
                   touchRecords(f.KEYVALMARKERS, f.KEYVALMARKERSCount,
                                [](const KeyValMarkers& k) {
                                  touch(k.Name);
                                  touchList(k.Key, k.KeyCount);
                                  touch(k.Dir);
                                  touch(k.AREA);
                                  touch(k.DataElement);
                                });
                 });
               });
}

inline void touchEntities(const LoadedList& out) {
  touchRecords(static_cast<const _Entity*>(out.list), out.count, [](const _Entity& e) {
    touch(e.Name);
    // Pattern lists may hold null entries; Type lists may not.
    touchList(e.Pattern, e.PatternCount, /*null_entries=*/true);
    touchList(e.Type, e.TypeCount);
    touch(e.Validation);
    touch(e.USAGE);
    touch(e.Confidence);
    // The loader must leave both compiled fields null.
    FUZZ_CHECK(e.compiledPatterns == nullptr && e.typeCodes == nullptr);
  });
}

// Mapping records nest keys, and keys nest element records; each level's count is checked against
// its list.
inline void touchMappings(const LoadedList& out) {
  touchRecords(static_cast<const DocumentMapping*>(out.list), out.count,
               [](const DocumentMapping& m) {
                 touch(m.NAME);
                 touchRecords(m.KEYS, m.KEYSCount, [](const KeyElements& k) {
                   touch(k.NAME);
                   // SUPPORTED_SUBFORMAT may be a single text or a list, depending on its count.
                   touchTextOrList(k.SUPPORTED_SUBFORMAT, k.SUPPORTED_SUBFORMATCount);
                   touchRecords(k.ELEMENTS, k.ELEMENTSCount, [](const _ElementConfig& r) {
                     touch(r.ITYPE);
                     touch(r.STYPE);
                     touch(r.VALUE);
                     touch(r.FILT_FUNC);
                     touch(r.MOVEMENT);
                     touchTextOrList(r.VPATTERN, r.VPATTERNCount);
                     touchTextOrList(r.STOP_CRITERIA, r.STOP_CRITERIACount);
                     // foundText must still be null straight after loading.
                     FUZZ_CHECK(r.foundText == nullptr);
                   });
                 });
               });
}

}  // namespace veltrio::fuzz
