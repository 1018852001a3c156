// The build step that turns the message source into the catalog tables
// refuses every text the host could not show faithfully.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "catalog_access.h"

namespace fs = std::filesystem;

namespace {

struct GenResult {
  int status;
  std::string errors;
};

// Runs the generator over a one-row source file.
GenResult generate(const std::string& row, const std::string& tag) {
  // The process id keeps parallel test runs apart. Cases with the same tag reuse the directory one
  // after the other, so each must remove it.
  fs::path dir = fs::temp_directory_path() / ("msggen_" + std::to_string(::getpid()) + "_" + tag);
  fs::create_directories(dir);
  {
    // The inner block closes the stream, so the row is on disk before the generator starts. Binary
    // mode keeps its bytes as written.
    std::ofstream src(dir / "messages.txt", std::ios::binary);
    src << "# test source\n" << row << "\n";
  }
  fs::path tool = fs::path(catalogtest::moduleDir()).parent_path() / "src" / "catalog" / "msggen";
  std::string cmd = tool.string() + " " + (dir / "messages.txt").string() + " " + (dir / "out").string() + " 2>" +
                    (dir / "err.txt").string();
  int rc = std::system(cmd.c_str());
  // The errors have to be read before remove_all deletes them with the directory.
  std::ifstream err(dir / "err.txt");
  std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  // -1 stands for a command that did not exit normally, so it cannot pass for success.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, errors};
}

// number, name, kinds, then the five texts.
std::string row(const std::string& en, const std::string& ja = "", const std::string& number = "7",
                const std::string& kinds = "E") {
  // Makes eight tab-separated fields; the closing tabs leave the last three translations empty.
  return number + "\tIMP_TEST\t" + kinds + "\t" + en + "\t" + ja + "\t\t\t";
}

TEST(MessageGenerator, AcceptsSoundTexts) {
  // One argument may keep its plain directive in a translation, while two or more need positions.
  // An empty translation is accepted too.
  const std::pair<const char*, std::string> cases[] = {
      {"plain", row("Error: %s", "エラー: %s")},
      {"positional translation", row("Lock %s due to: %s", "%#1s をロック: %#2s")},
      {"english carried", row("Lock %s due to: %s")},
      {"word breaks and prefix", row("%3zOne. Two.", "%3z一。%w二。")},
      {"counted texts", row("As %@*s: %@*s.", "%@#1*#2s: %@#3*#4s。")},
  };
  for (const auto& [name, r] : cases) {
    GenResult g = generate(r, "ok");
    EXPECT_EQ(g.status, 0) << name << ": " << g.errors;
  }
}

TEST(MessageGenerator, RefusesUnsoundTexts) {
  // The byte cases each break UTF-8 or the text rules differently: 0x28 cannot continue a
  // sequence, C0 AF is '/' in two bytes, ED A0 80 is the surrogate U+D800, and C2 85 is the
  // control character U+0085. The last case bypasses row() to supply four fields instead of eight.
  const std::pair<const char*, std::string> cases[] = {
      {"directives differ", row("Error: %s", "エラー: %s %s")},
      {"directive dropped", row("Error: %s", "エラー")},
      {"conversion changed", row("Name %8b", "名前 %s")},
      {"several arguments, not positional", row("Lock %s due to: %s", "ロック %s: %s")},
      {"arguments reordered", row("Lock %s due to: %s", "%#2s をロック: %#1s")},
      {"line break lost", row("One%nTwo", "一二")},
      {"prefix lost", row("%3zText", "テキスト")},
      {"prefix not at start", row("Text %3z")},
      {"positional English", row("Error: %#1s")},
      {"unknown directive", row("100%q done")},
      {"invalid UTF-8", row("Bad \xC3\x28 byte")},
      {"overlong UTF-8", row("Bad \xC0\xAF byte")},
      {"surrogate", row("Bad \xED\xA0\x80 byte")},
      {"control character", row("Bell\x07here")},
      {"C1 control character", row("Next\xC2\x85line")},
      {"leading blank", row(" Leading")},
      {"trailing blank", row("Trailing ")},
      {"blank translation edge", row("Fine", "良い ")},
      {"empty English", row("")},
      {"bad number", row("Text", "", "7x")},
      {"unknown kind", row("Text", "", "7", "Q")},
      {"missing field", "7\tIMP_TEST\tE\tText"},
  };
  for (const auto& [name, r] : cases) {
    GenResult g = generate(r, "bad");
    EXPECT_NE(g.status, 0) << name;
    // The error must name the row, so a generator that fails for another reason, such as not
    // starting, does not count as a refusal.
    EXPECT_NE(g.errors.find("messages.txt:2:"), std::string::npos) << name << ": " << g.errors;
  }
}

}  // namespace
