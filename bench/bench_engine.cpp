// Engine speed: start-up (three configuration files loaded and the
// classifier built) and prediction of a 60-line page against six document
// kinds, each with two sub-forms and five keys.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VeltrioSDK/VeltrioSDK.h"
#include "engine/DocConfiguration.h"

namespace {

namespace fs = std::filesystem;

// One document kind: its name gives the record's DocName, the sub-forms NAME_FRONT and NAME_BACK
// and the entity NAME_NUMBER, its two phrases become the kind's IDENTIFICATION list, and its code
// starts the number pattern.
struct Kind {
  const char* name;
  const char* phrases[2];
  // For example "DL" gives the pattern \bDL\d{8}\b, which matches the page line "DL12345678".
  const char* code;  // letters of its identity number
};

const Kind kKinds[6] = {
    {"AADHAAR", {"GOVERNMENT OF INDIA", "UNIQUE IDENTIFICATION AUTHORITY"}, "AA"},
    {"PAN", {"INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER"}, "PN"},
    {"DRIVING_LICENCE", {"DRIVING LICENCE", "TRANSPORT DEPARTMENT"}, "DL"},
    {"VOTER_ID", {"ELECTION COMMISSION", "ELECTORS PHOTO IDENTITY CARD"}, "VT"},
    {"PASSPORT", {"REPUBLIC OF INDIA", "PASSPORT NUMBER"}, "PP"},
    {"BILL", {"ELECTRICITY BILL", "CONSUMER DETAILS"}, "EB"},
};

// Builds the text of the document configuration, with bare member names. Each kind gives one
// record with a FRONT and a BACK sub-form, FRONT being the default, and each sub-form names its
// own key and pattern.
std::string documentConfiguration() {
  std::string out = "{ DocConfigurations: [\n";
  for (const Kind& k : kKinds) {
    const std::string n = k.name;
    out +=
        "{ DocName: \"" + n + "\", DEFAULTSUBTYPE: \"" + n + "_FRONT\", FORMType: \"TABULAR\",\n";
    out += "  IDENTIFICATION: [\"" + std::string(k.phrases[0]) + "\", \"" + k.phrases[1] + "\"],\n";
    out += "  PATTERNS: [\"" + n + "_NUMBER\"],\n";
    out += "  FormTypes: [\n";
    out += "    { NAME: \"" + n + "_FRONT\", IDENTIFICATION: [\"DATE OF BIRTH\", \"" + n +
           " HOLDER\"], PATTERNS: [\"DATE\"],\n";
    out +=
        "      KEYVALMARKERS: [ { Key: [\"NAME\", \"DOB\"], Dir: \"D\", DataElement: \"NAME\" } ] "
        "},\n";
    out += "    { NAME: \"" + n + "_BACK\", IDENTIFICATION: [\"PLACE OF ISSUE\", \"" + n +
           " OFFICE\"], PATTERNS: [\"PINCODE\"],\n";
    out +=
        "      KEYVALMARKERS: [ { Key: [\"ADDRESS\"], Dir: \"D\", DataElement: \"ADDRESS\" } ] }\n";
    out += "  ] },\n";
  }
  // Removes the ",\n" left after the last record so the list ends without a comma; this needs at
  // least one kind in kKinds.
  out.erase(out.size() - 2);
  return out + "\n] }\n";
}

// Builds one NUMBER entity per kind, then DATE and PINCODE, the names that the PATTERNS, VPATTERN
// and STOP_CRITERIA lists refer to. The four backslashes in the source become two in the file,
// which the string escape there reads as one.
std::string entityConfiguration() {
  std::string out = "{ Entities: [\n";
  for (const Kind& k : kKinds)
    out += "{ Name: \"" + std::string(k.name) + "_NUMBER\", Pattern: [\"\\\\b" + k.code +
           "\\\\d{8}\\\\b\"], Type: [\"ALPHA_NUMERIC\"], MinLength: 10, "
           "USAGE: \"IDENTIFICATION,EXTRACTION\", Confidence: \"HIGH\" },\n";
  // Matches dd/dd/dddd, e.g. "01/02/1990" in "DOB: 01/02/1990", whose ten characters equal
  // MinLength.
  out +=
      "{ Name: \"DATE\", Pattern: [\"\\\\b\\\\d{2}/\\\\d{2}/\\\\d{4}\\\\b\"], "
      "Type: [\"NUMERIC_SPECIAL\"], MinLength: 10, USAGE: \"EXTRACTION\", Confidence: \"LOW\" },\n";
  // Six digits not starting with 0, e.g. "700091" in "Kolkata 700091", the line after which the
  // multi-line ADDRESS stops.
  out +=
      "{ Name: \"PINCODE\", Pattern: [\"\\\\b[1-9]\\\\d{5}\\\\b\"], "
      "Type: [\"ALPHA_NUMERIC_SPECIAL\"], MinLength: 6, USAGE: \"EXTRACTION\", Confidence: "
      "\"MEDIUM\" }\n";
  // The last entity is written without a trailing comma, so unlike the other two builders nothing
  // has to be erased.
  return out + "] }\n";
}

// Gives every kind the same five keys (NUMBER, NAME, DOB, ADDRESS, CODE), the count the prediction
// check expects; DOB alone is limited to the FRONT sub-form.
std::string extractionConfiguration() {
  std::string out = "{ CONFIG: [\n";
  for (const Kind& k : kKinds) {
    const std::string n = k.name;
    out += "{ NAME: \"" + n + "\", KEYS: [\n";
    out += "  { NAME: \"NUMBER\", ELEMENTS: [ { ITYPE: \"PATTERN\", STYPE: \"PATTERN\", VALUE: \"" +
           n + "_NUMBER\", VPATTERN: [\"" + n + "_NUMBER\"], FILT_VPATTERN: true } ] },\n";
    out +=
        "  { NAME: \"NAME\", ELEMENTS: [ { ITYPE: \"RELATIVE\", STYPE: \"TEXT\", VALUE: \"NAME\", "
        "MOVEMENT: \"1D\" } ] },\n";
    out += "  { NAME: \"DOB\", SUPPORTED_SUBFORMAT: [\"" + n +
           "_FRONT\"], ELEMENTS: [ "
           "{ ITYPE: \"TEXT\", STYPE: \"INLINE\", VALUE: \"DOB\", FILT_TXT: true, VPATTERN: "
           "[\"DATE\"], "
           "FILT_VPATTERN: true }, { ITYPE: \"RELATIVE\", STYPE: \"KEY\", VALUE: \"NAME\", "
           "MOVEMENT: \"1D\" } ] },\n";
    out +=
        "  { NAME: \"ADDRESS\", ELEMENTS: [ { ITYPE: \"RELATIVE\", STYPE: \"TEXT\", VALUE: "
        "\"ADDRESS\", "
        "MOVEMENT: \"1D\", MULTILINE: true, STOP_CRITERIA: [\"PINCODE\"] } ] },\n";
    out +=
        "  { NAME: \"CODE\", ELEMENTS: [ { ITYPE: \"TEXT\", STYPE: \"INLINE\", VALUE: \"CODE\", "
        "FILT_TXT: true, FILT_FUNC: \"SUBSTRING(INDEXOF(K),ADD(INDEXOF(K),6))\" } ] }\n";
    out += "] },\n";
  }
  // Same trailing-comma removal as in documentConfiguration.
  out.erase(out.size() - 2);
  return out + "\n] }\n";
}

// Paths of the three files, in the order getDocConfigsFromFiles takes them.
struct Files {
  std::string doc, entity, extraction;
};

// A folder removed again when the program ends.
struct TemporaryFolder {
  // The process id keeps runs made at the same time apart; the member initializer runs before the
  // constructor body, so the folder it creates already has its path.
  fs::path path = fs::temp_directory_path() / ("veltrio_bench_" + std::to_string(getpid()));
  TemporaryFolder() { fs::create_directories(path); }
  ~TemporaryFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// Writes the three files once, on the first call. The folder is a function static built before the
// files, so it exists when they are written and is removed only at exit. Each std::ofstream is a
// temporary, closed at the end of its statement, so each file is complete before the next step.
const Files& sixKinds() {
  static const TemporaryFolder folder;
  static const Files files = [] {
    const fs::path& dir = folder.path;
    Files f{(dir / "DocConfig.json").string(), (dir / "Conf_Entity.json").string(),
            (dir / "ExtractionConfig.json").string()};
    std::ofstream(f.doc) << documentConfiguration();
    std::ofstream(f.entity) << entityConfiguration();
    std::ofstream(f.extraction) << extractionConfiguration();
    return f;
  }();
  return files;
}

// The example configuration files from the source tree; nothing is written.
const Files& sample() {
  static const Files files{
      std::string(VELTRIO_SOURCE_DIR) + "/examples/config/DocConfig.json",
      std::string(VELTRIO_SOURCE_DIR) + "/examples/config/Conf_Entity.json",
      std::string(VELTRIO_SOURCE_DIR) + "/examples/config/ExtractionConfig.json"};
  return files;
}

// One text line and its box in page coordinates.
struct Line {
  std::string text;
  double left, top, right, bottom;
};

// A driving licence of 60 lines: its phrases, its keys and filler lines.
std::vector<Line> sixtyLinePage() {
  // The first 16 lines hold the kind's phrases, its number, the NAME, DOB, ADDRESS and CODE keys,
  // and the FRONT and BACK phrases.
  std::vector<std::string> texts = {"Union of India",
                                    "Driving Licence",
                                    "Transport Department",
                                    "DL12345678",
                                    "Name",
                                    "Ravi Kumar",
                                    "DOB: 01/02/1990",
                                    "Address",
                                    "14 Lake View Road",
                                    "Sector 5, Salt Lake",
                                    "Kolkata 700091",
                                    "Code: K4471X2 valid",
                                    "Date of Birth",
                                    "Place of Issue",
                                    "Signature of holder",
                                    "Blood group B+"};
  const char* filler[] = {"Valid till 01/02/2035", "Class of vehicle LMV MCWG", "Issued by RTO",
                          "Badge number 4471",     "Emergency contact",         "Organ donor No"};
  // Adds 44 filler lines (i runs from 0 to 43), cycling through the six texts; the index suffix
  // makes every line differ.
  for (int i = 0; texts.size() < 60; ++i)
    texts.push_back(std::string(filler[i % 6]) + " " + std::to_string(i));
  std::vector<Line> lines;
  double top = 20;
  for (const std::string& t : texts) {
    // Lines are 20 high and 12 per character wide, stacked from y = 20; e.g. "Name", the fifth
    // line, spans 20..68 across and 100..120 down. The last line ends at 1220 down, and the
    // widest, "Class of vehicle LMV MCWG 43", ends at 356 across.
    const double width = 12.0 * static_cast<double>(t.size());
    lines.push_back({t, 20, top, 20 + width, top + 20});
    top += 20;
  }
  return lines;
}

void* newDocument(veltrio::IDocumentClassifier& engine, const std::vector<Line>& lines) {
  void* document = engine.CreateNewDocument(1, 600, 1300);
  for (const Line& l : lines)
    engine.AddTextToDocument(document, l.text.c_str(), l.left, l.top, l.right, l.bottom, "", "");
  return document;
}

// Each iteration times loading the three files and building the classifier; releasing the
// configuration is paused out of the timing, and a failed start-up is reported only after timing
// resumes.
void startUp(benchmark::State& state, const Files& files) {
  veltrio::IDocumentClassifier engine;
  for (auto _ : state) {
    void* configSet = engine.getDocConfigsFromFiles(files.doc.c_str(), files.entity.c_str(),
                                                    files.extraction.c_str());
    void* classifier = engine.InitClassification(configSet);
    benchmark::DoNotOptimize(classifier);
    state.PauseTiming();
    // Releases through the configuration set rather than through the classifier.
    engine.UninitClassification(configSet);
    state.ResumeTiming();
    if (!classifier) state.SkipWithError("start-up failed");
  }
}

void BM_StartUpSample(benchmark::State& state) { startUp(state, sample()); }
void BM_StartUpSixKinds(benchmark::State& state) { startUp(state, sixKinds()); }

// Predict on a page already filled with its lines.
void BM_PredictSixKinds(benchmark::State& state) {
  veltrio::IDocumentClassifier engine;
  const Files& files = sixKinds();
  void* configSet = engine.getDocConfigsFromFiles(files.doc.c_str(), files.entity.c_str(),
                                                  files.extraction.c_str());
  void* classifier = engine.InitClassification(configSet);
  void* document = newDocument(engine, sixtyLinePage());
  // One untimed Predict checks the setup: the page must come out as DRIVING_LICENCE with all five
  // keys. On a mismatch the run is marked as an error but the timed loop still runs.
  auto check = engine.Predict(document, classifier);
  if (!check || check->documentName != "DRIVING_LICENCE" || check->keyValue.size() != 5)
    state.SkipWithError("the page was not predicted as expected");
  // Predicts repeatedly on the same filled document, so only Predict is timed.
  for (auto _ : state) benchmark::DoNotOptimize(engine.Predict(document, classifier));
  engine.DestroyDocument(document);
  engine.UninitClassification(configSet);
}

// A whole request: new document, 60 lines, Predict, release.
void BM_RequestSixKinds(benchmark::State& state) {
  veltrio::IDocumentClassifier engine;
  const Files& files = sixKinds();
  void* configSet = engine.getDocConfigsFromFiles(files.doc.c_str(), files.entity.c_str(),
                                                  files.extraction.c_str());
  void* classifier = engine.InitClassification(configSet);
  const std::vector<Line> lines = sixtyLinePage();
  for (auto _ : state) {
    // Building and releasing the document are timed here; only the line list is made once, outside
    // the loop.
    void* document = newDocument(engine, lines);
    benchmark::DoNotOptimize(engine.Predict(document, classifier));
    engine.DestroyDocument(document);
  }
  engine.UninitClassification(configSet);
}

}  // namespace

BENCHMARK(BM_StartUpSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpSixKinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredictSixKinds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestSixKinds)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
