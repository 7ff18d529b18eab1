// Process-wide settings a host sets before using the front end. Only
// Config::AadhaarMasking steers behaviour (the masking screen); the other
// groups are carried for the host and read by nothing. Unguarded, unvalidated.
#pragma once

#include <QColor>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>

namespace veltrio {

class Config {
 public:
  enum class MASKMODE : std::intptr_t { AUTOMATIC = 0, MANUAL = 1 };
  enum class MASKTYPE : std::intptr_t { FULL = 0, PARTIAL = 1 };

  // The case with this raw value; nothing for anything but 0 and 1.
  static std::optional<MASKMODE> makeMASKMODE(std::intptr_t raw);
  static std::optional<MASKTYPE> makeMASKTYPE(std::intptr_t raw);

  // Read by the masking screen at the moments it documents.
  class AadhaarMasking {
   public:
    static inline MASKMODE MaskMode = MASKMODE::AUTOMATIC;  // read when the screen has loaded
    static inline MASKTYPE MaskType = MASKTYPE::FULL;       // PARTIAL: left 9/14 of a line box
    static inline bool MaskAllAadhaarNumber = true;         // false: only the first found line
    // Fill colour of the automatic fills and the polygon: mid gray, opaque.
    static inline QColor MaskColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    static inline std::string MaskedFile = "OVERWRITE";  // carried for the host
    static inline bool EXTRACT_AADHAAR_NUMBER = true;    // false: "AADHAAR_NO" is empty
  };

  // Carried for the host; read by nothing.
  class TextExtraction {
   public:
    static inline std::string SourceFilePath;
    static inline std::string APIUrl;
    static inline std::string docId;
    static inline std::string jobId;
    static inline std::string uploaded;
    static inline std::string processed;
    static inline std::string analysed;
    static inline std::string canGetResult;
    static inline std::string SourceFile;
    static inline std::string ResultTextAll;
    static inline std::string ResultTextArray;
  };

  // Carried for the host; read by nothing. The null placeholder is a null QVariant.
  class DocumentExtraction {
   public:
    static inline QVariant recognizerTextData;
  };

  // Carried for the host; read by nothing.
  class DocumentClassification {
   public:
    static inline bool DocumentDetected = false;
    static inline std::string DocumentName;
    static inline bool RemoveNullFields = false;
    static inline std::string ResponseType = "STRING";
    static inline std::string JsonResult;
    static inline std::string StringResult;
  };
};

}  // namespace veltrio
