// What each catalog holds, checked against the message table and translation
// lists of set 1027 rather than against the generated source.
#include "catalog_access.h"

using namespace catalogtest;

namespace {

struct Catalogs {
  std::map<std::string, std::map<int, std::string>> texts;  // language -> number -> text
};

// Every message of every module, read through catfind over a wide range of
// numbers so that extra rows would show up too.
const Catalogs& catalogs() {
  // The static is filled once, on the first call, and the later tests read the same maps. A module
  // that yields no object gets no entry in texts, so texts.at(lang) throws for that language in
  // the tests that follow.
  static const Catalogs c = [] {
    Catalogs out;
    for (const char* lang : kLanguages) {
      CatalogModule m = openModule(lang);
      CatalogObject* object = m.entry != nullptr ? m.entry(nullptr) : nullptr;
      if (object == nullptr) {
        ADD_FAILURE() << "no catalog object for " << lang;
        continue;
      }
      // The range passes both ends of what a number can be: status codes keep it in 11 bits, 0 to
      // 2047, while the loop runs from -5 to 2099.
      for (int n = -5; n < 2100; ++n) {
        const char* text = nullptr;
        // The map takes a std::string copy, so the texts stay readable after catterm has ended the
        // object.
        if (object->catfind(object, &text, 1027, n) == 0) out.texts[lang][n] = text;
      }
      object->catterm(object);
    }
    return out;
  }();
  return c;
}

// The English text of n as a non-English module carries it untranslated.
std::string englishAsCarried(int n, const std::string& english) {
  for (const PositionalForm& form : positionalForms()) {
    if (form.number != n) continue;
    std::string out = english;
    // The search position moves behind each replacement, so the directives are matched left to
    // right. With %s to %#1s and %s to %#2s, "Lock %s due to: %s" becomes "Lock %#1s due to:
    // %#2s".
    size_t at = 0;
    for (const auto& [from, to] : form.directives) {
      at = out.find(from, at);
      // The failure is returned as a text, so the comparison in the caller sees a difference and
      // no exception is needed.
      if (at == std::string::npos) return "<English directive " + from + " missing>";
      out.replace(at, from.size(), to);
      at += to.size();
    }
    return out;
  }
  // A message without a positional form is carried unchanged.
  return english;
}

TEST(CatalogContent, EveryModuleHoldsExactlyTheNumbersOfTheSet) {
  std::set<int> expected = allNumbers();
  // The count is pinned first, because an empty expectation would match modules that hold nothing.
  ASSERT_EQ(expected.size(), 152u);
  for (const char* lang : kLanguages) {
    std::set<int> got;
    for (const auto& [n, text] : catalogs().texts.at(lang)) got.insert(n);
    // Comparing whole sets reports missing and surplus numbers alike.
    EXPECT_EQ(got, expected) << lang;
  }
}

TEST(CatalogContent, EnglishTextsAreTheTablesByteForByte) {
  const auto& en = catalogs().texts.at("en");
  std::map<int, std::string> fixture = englishFixture();
  // The loop below would pass on an empty fixture, hence the fixed size.
  ASSERT_EQ(fixture.size(), 150u);
  for (const auto& [n, text] : fixture) EXPECT_EQ(en.at(n), text) << "message " << n;
  // 200 and 206 have no text to compare with here; they only have to be non-empty.
  for (const char* lang : kLanguages)
    for (int n : {200, 206}) EXPECT_FALSE(catalogs().texts.at(lang).at(n).empty()) << lang << " " << n;
}

TEST(CatalogContent, TranslationsDifferFromEnglishExactlyWhereListed) {
  const auto& en = catalogs().texts.at("en");
  for (const char* lang : {"ja", "ko", "zt", "zh"}) {
    std::set<int> listed = translated(lang);
    std::set<int> differing;
    for (const auto& [n, text] : catalogs().texts.at(lang)) {
      std::string carried = englishAsCarried(n, en.at(n));
      // English that merely gained positions equals its carried form and does not count as
      // translated.
      if (text != carried) differing.insert(n);
    }
    EXPECT_EQ(differing, listed) << lang;
  }
}

TEST(CatalogContent, MultiArgumentMessagesArePositionalInEveryOtherLanguage) {
  for (const char* lang : {"ja", "ko", "zt", "zh"}) {
    for (const PositionalForm& form : positionalForms()) {
      std::string text = catalogs().texts.at(lang).at(form.number);
      SCOPED_TRACE(std::string(lang) + " message " + std::to_string(form.number) + ": " + text);
      size_t at = 0;
      for (const auto& directive : form.directives) {
        size_t found = text.find(directive.second, at);
        // ASSERT leaves the test here, since npos cannot serve as a position for the erase below.
        ASSERT_NE(found, std::string::npos) << directive.second << " missing or out of order";
        // Found directives are cut out, so that a '%' still present afterwards belongs to
        // something else.
        text.erase(found, directive.second.size());
        // The rest of the text has moved down to found, so the next search starts there and a
        // directive standing earlier is not accepted.
        at = found;
      }
      // Whatever '%' is left may only be a line break or a word-break point.
      for (size_t p = text.find('%'); p != std::string::npos; p = text.find('%', p + 1))
        EXPECT_TRUE(p + 1 < text.size() && (text[p + 1] == 'n' || text[p + 1] == 'w')) << "stray directive";
    }
  }
}

TEST(CatalogContent, WordBreaksOnlyWhereTheTextsUseThem) {
  std::set<std::string> withBreaks;
  for (const char* lang : kLanguages)
    for (const auto& [n, text] : catalogs().texts.at(lang))
      if (text.find("%w") != std::string::npos) withBreaks.insert(std::string(lang) + "/" + std::to_string(n));
  EXPECT_EQ(withBreaks, (std::set<std::string>{"ja/14", "ja/79", "zh/79"}));
}

TEST(CatalogContent, ClassPrefixesStayAtTheStart) {
  for (const char* lang : kLanguages) {
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(catalogs().texts.at(lang).at(14).rfind("%3z", 0), 0u) << lang;
    EXPECT_EQ(catalogs().texts.at(lang).at(79).rfind("%2z", 0), 0u) << lang;
  }
}

TEST(CatalogContent, KoreanCarriesEnglishWhereItDoesNotTranslate) {
  const auto& ko = catalogs().texts.at("ko");
  // Message 24 takes two arguments and so appears in positional form; message 10 has none and
  // stays plain English.
  EXPECT_EQ(ko.at(24), "Could not lock table %#1s due to: %#2s");
  EXPECT_EQ(ko.at(10), "CLI SQLDA allocation error.");
}

}  // namespace
