// The shipped configuration on pages of recognised lines, as the recognizer
// reads the cards: the kinds and levels a host relies on, and the pages that
// only quote a number.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bridge_support.h"
#include "engine/DocumentClassifier.h"
#include "tools/cardgen/CheckDigits.h"

using namespace veltrio;
using veltrio::testing::Engine;
using veltrio::testing::PageLine;

namespace {

// The shipped files, relative to the engine's test data folder.
const char* const kShipped = "../../../assets/config";

// Lines stacked down the page, each as wide as its text.
std::vector<PageLine> page(const std::vector<std::string>& texts) {
  std::vector<PageLine> lines;
  double top = 20;
  for (const std::string& t : texts) {
    lines.push_back({t, 40, top, 40 + 14.0 * static_cast<double>(t.size()), top + 30});
    top += 45;
  }
  return lines;
}

struct Answer {
  std::string kind, level;
};

Answer classify(Engine& engine, const std::vector<std::string>& texts) {
  auto result = engine.predict(1000, 1000, page(texts));
  if (!result) return {"(no result)", ""};
  return {result->documentName.value_or("(absent)"), result->confidence.value_or("(absent)")};
}

std::string grouped(const std::string& twelve) {
  return twelve.substr(0, 4) + " " + twelve.substr(4, 4) + " " + twelve.substr(8, 4);
}

struct PageCase {
  const char* name;
  std::vector<std::string> lines;
  const char* kind;   // "" for no kind
  const char* level;  // "1" HIGH, "2" MEDIUM, "3" LOW, "0" none
  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

class ShippedLevels : public ::testing::TestWithParam<PageCase> {};

TEST_P(ShippedLevels, KindAndLevel) {
  const PageCase& c = GetParam();
  Engine engine(kShipped);
  ASSERT_NE(engine.classifier, nullptr) << "the shipped configuration does not load";
  Answer a = classify(engine, c.lines);
  EXPECT_EQ(a.kind, c.kind);
  EXPECT_EQ(a.level, c.level);
}

// Lines as the English recognizer reads the synthetic cards (Hindi comes out
// as a few Latin letters). 4973 4826 2280 has a right check digit,
// 4973 4826 2286 a misread one.
INSTANTIATE_TEST_SUITE_P(
    Pages, ShippedLevels,
    ::testing::Values(
        PageCase{"aadhaarFrontWithCheckedNumber",
                 {"URd AAR", "GOVERNMENT OF INDIA", "Kavya Saxena", "DOB: 25/09/1974", "Female",
                  "4973 4826 2280", "AT arene, A Usa"},
                 "AADHAAR",
                 "1"},
        PageCase{"aadhaarFrontWithMisreadNumber",
                 {"URd AAR", "GOVERNMENT OF INDIA", "Kavya Saxena", "DOB: 25/09/1974", "Female",
                  "4973 4826 2286", "AT arene, A Usa"},
                 "AADHAAR",
                 "2"},
        PageCase{"aadhaarBackWithCheckedNumber",
                 {"unrdta faftre ugar orfteneor", "UNIQUE IDENTIFICATION AUTHORITY OF INDIA",
                  "uat / Address: C/O: Pranav Reddy, 257, Main Road, Green Park",
                  "Colony, Moti Nagar, Maharashtra - 794198", "3052 4069 9308"},
                 "AADHAAR",
                 "1"},
        PageCase{
            "panWithOneLineBilingualHeading",
            {"are fart INCOME TAX DEPARTMENT 4d oR GOVT. OF INDIA", "corel rear SEAT ars",
             "PERMANENT ACCOUNT NUMBER CARD", "CCYPV8948N", "ar / Name", "ANIL CHANDRA VERMA",
             "fcr or ar1/Father's Name", "DEEPAK VERMA", "a ct ante / Date of Birth", "22/03/1969"},
            "PAN",
            "1"},
        PageCase{"voterWithBilingualCardLine",
                 {"ana Rafat arart", "ELECTION COMMISSION OF INDIA", "Wear Ua / IDENTITY CARD",
                  "MSQ7740699", "Elector's Name : Geeta Mehta", "Father's Name : Sameer Mehta",
                  "Gender : Female", "DOB : 12/11/1956"},
                 "VOTER_ID",
                 "1"},
        PageCase{"licenceWithMarkBeforeHeading",
                 {"cS) DRIVING LICENCE", "Transport Department, Government of Rajasthan",
                  "DL No. RJ14 20068739200", "Valid Till : 19/02/2038", "Name : Varun Chauhan",
                  "Blood Group : A+"},
                 "DRIVING_LICENCE",
                 "1"},
        PageCase{
            "passportWithCheckedZone",
            {"REPUBLIC OF INDIA", "Surname", "IYER", "P<INDIYER<<SNEHA<<<<<<<<<<<<<<<<<<<<<<<<",
             "J8182066<0IND9909092F3301247<<<<<<<<<<<<<<00"},
            "PASSPORT",
            "1"},
        PageCase{
            "passportWithMisreadZone",
            {"REPUBLIC OF INDIA", "Surname", "IYER", "P<INDIYER<<SNEHA<<<<<<<<<<<<<<<<<<<<<<<<",
             "J8182086<0IND9909092F3301247<<<<<<<<<<<<<<00"},
            "PASSPORT",
            "2"},
        PageCase{
            "panWithStrayCardLine",
            {"oreene fer? INCOME TAX DEPARTMENT", "eae can sen ars", "Per Account", "MACPP28530",
             "am / Name", "SURESH PATEL", "fier a ara/Father's Name", "RAKESH PATEL",
             "wrt & areha/Date of Birth", "26/03/1971", "WRa aka GOVT. OF INDIA", "Card"},
            "PAN",
            "2"},
        PageCase{"invoiceQuotingAPan",
                 {"TAX INVOICE", "Sunrise Traders Pvt Ltd", "GSTIN: 03EBYPD1893K1Z8",
                  "Seller PAN: EBYPD1893K", "Invoice No: INV-2025-58244", "Total: 32,720.84"},
                 "",
                 "0"},
        PageCase{"orderQuotingACheckedNumber",
                 {"ORDER CONFIRMATION", "Thank you for shopping with Kesar Home Store",
                  "Order Number: 2345 6789 0124", "Payment: Cash on Delivery"},
                 "",
                 "0"},
        PageCase{
            "licenceWithoutBloodGroup",
            {"INDIAN UNION DRIVING LICENCE", "Issued by Government of Madhya Pradesh",
             "DL No : MP09 20118451207", "Issue Date: 14/06/2011", "Validity (NT) : 13/06/2041",
             "Name : Riya Joshi", "S/D/W of : Manoj Joshi", "DOB : 02/07/1990"},
            "DRIVING_LICENCE",
            "1"},
        PageCase{"licenceWithOnlyTheLinesEveryLicencePrints",
                 {"DRIVING LICENCE", "Transport Department", "Licence No. KA05 20150076543",
                  "DOI : 21/01/2015", "Valid Upto : 20/01/2045", "Name: Arjun Rao",
                  "Son/Daughter/Wife of : Gopal Rao", "D.O.B. : 11/11/1988"},
                 "DRIVING_LICENCE",
                 "1"},
        // Twelve digits that happen to pass the Verhoeff check, printed the
        // way phone numbers, account numbers and transaction IDs are.
        PageCase{"flyerWithAPhoneNumber",
                 {"SHREE GANESH MOBILE SHOP", "All brands of mobile phones and accessories",
                  "Call now", "+919876543216", "Open all days 10 AM to 9 PM"},
                 "",
                 "0"},
        PageCase{"bankPageWithAccountNumberUnderItsLabel",
                 {"NAVRANG CO-OPERATIVE BANK LTD", "Savings Account", "Account Number",
                  "987654321012", "IFSC NAVR0123456"},
                 "",
                 "0"},
        PageCase{"receiptWithATransactionId",
                 {"PAYMENT RECEIPT", "Paid to Kesar Home Store", "Amount Rs. 1,250.00",
                  "Transaction ID", "234567890124", "Status: Successful"},
                 "",
                 "0"},
        // The department's heading over a PAN, a name, a father's name and a
        // date of birth under their labels: what the card prints without its
        // other headings.
        PageCase{"taxAcknowledgementQuotingTheCard",
                 {"INCOME TAX DEPARTMENT", "PAN", "ABCPE1234F", "Name", "RAVI KUMAR",
                  "Father's Name", "SURESH KUMAR", "Date of Birth", "12/05/1980"},
                 "",
                 "0"},
        PageCase{"letterQuotingNumbers",
                 {"Please find enclosed a copy of my Aadhaar card and my PAN card.",
                  "My Aadhaar number is 2345 6789 0124 and my PAN is EBYPD1893K.",
                  "Kindly let me know if any other document issued by the Government",
                  "of India is needed."},
                 "",
                 "0"}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// A licence as one state prints it; each case below changes one line of it
// (or adds one) to another wording that states print, and every one reads
// HIGH: the heading and the validity line carry the level, whatever the
// labels' wording, the number's spacing and the optional lines.
const std::vector<std::string> kLicence = {
    "DRIVING LICENCE",  "DL No : MH12 20150076543", "DOI : 21/01/2015", "Valid Till : 20/01/2045",
    "Name : Arjun Rao", "S/D/W of : Gopal Rao",     "DOB : 11/11/1988"};

struct LicenceCase {
  const char* name;
  std::size_t line;  // index into the licence's lines
  bool added;        // true: inserted before that line; false: it replaces the line
  const char* text;
  friend void PrintTo(const LicenceCase& c, std::ostream* os) { *os << c.name; }
};

class ShippedLicenceWordings : public ::testing::TestWithParam<LicenceCase> {};

TEST_P(ShippedLicenceWordings, ReadHigh) {
  const LicenceCase& c = GetParam();
  std::vector<std::string> lines = kLicence;
  if (c.added)
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(c.line), c.text);
  else
    lines[c.line] = c.text;
  Engine engine(kShipped);
  ASSERT_NE(engine.classifier, nullptr);
  Answer a = classify(engine, lines);
  EXPECT_EQ(a.kind, "DRIVING_LICENCE");
  EXPECT_EQ(a.level, "1");
}

INSTANTIATE_TEST_SUITE_P(
    Licences, ShippedLicenceWordings,
    ::testing::Values(
        LicenceCase{"AsPrinted", 0, false, "DRIVING LICENCE"},
        LicenceCase{"IndianUnionHeading", 0, false, "INDIAN UNION DRIVING LICENCE"},
        LicenceCase{"UnionLineAbove", 0, true, "UNION OF INDIA"},
        LicenceCase{"StateMotorLine", 1, true, "UTTAR PRADESH STATE MOTOR DRIVING LICENCE"},
        LicenceCase{"DepartmentOfTheState", 1, true,
                    "Transport Department, Government of Uttar Pradesh"},
        LicenceCase{"IssuedByTheState", 1, true, "Issued by Government of Uttar Pradesh"},
        LicenceCase{"DepartmentAlone", 1, true, "Transport Department"},
        LicenceCase{"NumberLabelWithDot", 1, false, "DL No. MH12 20150076543"},
        LicenceCase{"LicenceNumberLabel", 1, false, "Licence No. MH12 20150076543"},
        LicenceCase{"NumberInFourGroups", 1, false, "DL No : MH 12 2015 0076543"},
        LicenceCase{"NumberWithHyphens", 1, false, "DL No : MH-12-2015-0076543"},
        LicenceCase{"NumberRunTogether", 1, false, "DL No : MH1220150076543"},
        LicenceCase{"DateOfIssue", 2, false, "Date of Issue : 21/01/2015"},
        LicenceCase{"IssueDate", 2, false, "Issue Date : 21/01/2015"},
        LicenceCase{"ValidTillColonOnTheLabel", 3, false, "Valid Till: 20/01/2045"},
        LicenceCase{"ValidUpto", 3, false, "Valid Upto : 20/01/2045"},
        LicenceCase{"ValidUptoColonOnTheLabel", 3, false, "Valid Upto: 20/01/2045"},
        LicenceCase{"ValidityNonTransport", 3, false, "Validity (NT) : 20/01/2045"},
        LicenceCase{"ValidityNonTransportColonOnTheLabel", 3, false, "Validity (NT): 20/01/2045"},
        LicenceCase{"ValidityTransport", 3, false, "Validity (TR) : 20/01/2045"},
        LicenceCase{"ValidityTransportColonOnTheLabel", 3, false, "Validity (TR): 20/01/2045"},
        LicenceCase{"ValidityTransportWithoutColon", 3, false, "Validity (TR) 20/01/2045"},
        LicenceCase{"SonDaughterWife", 5, false, "Son/Daughter/Wife of : Gopal Rao"},
        LicenceCase{"BirthWithDots", 6, false, "D.O.B. : 11/11/1988"},
        LicenceCase{"DateOfBirth", 6, false, "Date of Birth : 11/11/1988"},
        LicenceCase{"BloodGroup", 7, true, "Blood Group : O+"},
        LicenceCase{"Address", 7, true, "Address : 12, Lake Road, Sonpura, Maharashtra - 411001"},
        LicenceCase{"SignatureCaption", 7, true, "Signature / Thumb Impression of Holder"},
        LicenceCase{"PhotoCaption", 7, true, "Photograph of Holder"}),
    [](const ::testing::TestParamInfo<LicenceCase>& info) { return std::string(info.param.name); });

// Every one-digit misreading and every swap of two neighbouring digits of an
// Aadhaar number breaks its check digit: the card stays a MEDIUM Aadhaar card
// (or, when the shape is lost, no kind), never HIGH. The right number reads
// HIGH as cards print it, in groups of four; run together (as account numbers
// are printed) it keeps the heading's kind LOW, in other groups it is no
// number, and after a plus sign (a phone number) it is none either.
TEST(ShippedCheckDigits, AadhaarNumberHighOnlyWhenReadRight) {
  Engine engine(kShipped);
  ASSERT_NE(engine.classifier, nullptr);
  for (std::string first11 : {"49734826228", "23456789012", "81234567890"}) {
    const std::string number = first11 + veltrio::cardgen::verhoeffDigit(first11);
    EXPECT_EQ(classify(engine, {"GOVERNMENT OF INDIA", grouped(number)}).level, "1");
    EXPECT_EQ(classify(engine, {"GOVERNMENT OF INDIA", number}).level, "3") << number;
    for (const std::string& shown :
         {number.substr(0, 3) + " " + number.substr(3, 3) + " " + number.substr(6, 3) + " " +
              number.substr(9, 3),
          "+" + number, "+" + grouped(number), grouped(number) + "5", "A" + grouped(number)}) {
      Answer a = classify(engine, {"GOVERNMENT OF INDIA", shown});
      EXPECT_EQ(a.kind, "") << shown;
      EXPECT_EQ(a.level, "0") << shown;
    }
    std::vector<std::string> misread;
    for (std::size_t i = 0; i < number.size(); ++i) {
      for (char digit = '0'; digit <= '9'; ++digit) {
        if (digit == number[i]) continue;
        std::string m = number;
        m[i] = digit;
        misread.push_back(m);
      }
      if (i + 1 < number.size() && number[i] != number[i + 1]) {
        std::string m = number;
        std::swap(m[i], m[i + 1]);
        misread.push_back(m);
      }
    }
    for (const std::string& m : misread) {
      Answer a = classify(engine, {"GOVERNMENT OF INDIA", grouped(m)});
      EXPECT_NE(a.level, "1") << grouped(m);
    }
  }
}

// The passport number's check digit in the machine-readable zone: right, the
// passport reads HIGH; any one character of the number or the check digit
// misread, it does not.
TEST(ShippedCheckDigits, PassportZoneHighOnlyWhenNumberReadRight) {
  Engine engine(kShipped);
  ASSERT_NE(engine.classifier, nullptr);
  const std::string tail = "IND9909092F3301247<<<<<<<<<<<<<<00";
  for (const std::string number : {"J8182066", "Z9688779", "H7314997"}) {
    const std::string field = number + "<" + veltrio::cardgen::mrzCheckDigit(number + "<");
    Answer right = classify(engine, {"REPUBLIC OF INDIA", field + tail});
    EXPECT_EQ(right.level, "1") << field;
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (i == 8) continue;  // the filler
      for (char c : std::string("0123456789ABKOSZ")) {
        if (c == field[i] || (i == 0 && c <= '9') || (i > 0 && c > '9')) continue;
        std::string m = field;
        m[i] = c;
        Answer a = classify(engine, {"REPUBLIC OF INDIA", m + tail});
        EXPECT_NE(a.level, "1") << m;
      }
    }
  }
}

}  // namespace
