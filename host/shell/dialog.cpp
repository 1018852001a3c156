// zavhost's side of the connection dialog and of the connection description:
// replies a script queues, the dialog at a terminal (the password typed
// without echo), 2-byte text back to UTF-8, and the password masked.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/runtime/standin.h"
#include "host/shell/requests.h"

namespace zavhost {
namespace {

// Keeps a queue of replies given in advance and answers the engine's connection dialog from it,
// oldest first, or at the terminal when the queue is empty. The dialog request fills the queue,
// and the responder set by installDialog takes one reply from it for each dialog shown. Answers
// are matched to fields by position, so the order of these names is shared by the request that
// stores answers and the echo that prints them, with index 2 the password. The text helpers at the
// end turn 2-byte text into UTF-8 and mask passwords before printing.
constexpr const char* kFieldNames[] = {"DATASRC", "USER", "PWD"};   // the dialog's fields in order
std::deque<standin::DialogReply> g_scripted;

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 are where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One line from standard input, without echo for a masked field; false at end of input.
bool readAnswer(std::string& line, bool secret) {
  termios saved{};
  // When input is piped or the settings can't be read, the line is read plainly and nothing has to
  // be restored.
  const bool quiet = secret && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops input typed but not yet read, so keys pressed before the prompt don't
    // become part of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (quiet) {
    // Restored even when getline failed, or the terminal would stay without echo. The newline
    // stands in for the user's Enter, which was not echoed.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cout << "\n";
  }
  return got;
}

standin::DialogReply terminalDialog(const standin::DialogShown& d) {
  std::cout << d.title << " (Enter keeps the value shown, end of input cancels)\n";
  standin::DialogReply reply;
  for (const standin::DialogFieldShown& f : d.fields) {
    for (size_t i = 0; i < f.choices.size(); ++i) std::cout << "    " << i + 1 << ") " << f.choices[i] << "\n";
    std::cout << "  " << f.label << " [" << f.value << "] " << std::flush;
    std::string line;
    if (!readAnswer(line, f.mask != 0)) {
      std::cout << "\n";
      // End of input at one field cancels the whole dialog and drops the answers already given.
      return standin::DialogReply{1, {}};
    }
    if (line.empty()) {
      // Enter alone adds an empty optional, not an empty string: it means no change, and it keeps
      // later answers at their fields' positions.
      reply.answers.emplace_back();
      continue;
    }
    if (f.mask != 0) standin::setSecret(line);
    size_t pick = 0;
    // Only digits, five at most, are read as a number, so stoul can neither throw nor overflow.
    // With three choices "2" gives choices[1], while "0" or "7" is out of range and is kept as
    // typed.
    if (!f.choices.empty() && line.find_first_not_of("0123456789") == std::string::npos && line.size() < 6)
      pick = std::stoul(line);
    reply.answers.emplace_back(pick >= 1 && pick <= f.choices.size() ? f.choices[pick - 1] : line);
  }
  return reply;
}

// A scripted reply answers the dialog as the user would have, shown with it.
standin::DialogReply scriptedDialog(const standin::DialogShown& d) {
  // Needs a non-empty queue, which the responder checks. The reply is moved out before pop_front
  // destroys its element.
  standin::DialogReply reply = std::move(g_scripted.front());
  g_scripted.pop_front();
  std::cout << "  dialog: " << d.title << "\n";
  for (const standin::DialogFieldShown& f : d.fields) {
    std::cout << "    " << f.label << " [" << f.value << "]";
    for (size_t i = 0; i < f.choices.size(); ++i) std::cout << (i == 0 ? " choices: " : ", ") << f.choices[i];
    std::cout << "\n";
  }
  if (reply.result == 1) {
    std::cout << "    cancelled\n";
    return reply;
  }
  std::cout << "    answered";
  // The bound of 3 keeps the index inside kFieldNames. Unanswered fields are left out, and the
  // fixed run of stars doesn't show the password's length.
  for (size_t i = 0; i < reply.answers.size() && i < 3; ++i)
    if (reply.answers[i]) std::cout << " " << kFieldNames[i] << "=" << (i == 2 ? "********" : *reply.answers[i]);
  std::cout << "\n";
  return reply;
}

}  // namespace

void installDialog() {
  // A queued reply wins even at a terminal. When requests are piped in, the dialog is cancelled
  // rather than taking the next request line as an answer.
  standin::setDialogResponder([](const standin::DialogShown& d) {
    if (!g_scripted.empty()) return scriptedDialog(d);
    if (isatty(STDIN_FILENO)) return terminalDialog(d);
    std::cout << "  dialog: " << d.title << " shown with no terminal and no reply; cancelled\n";
    return standin::DialogReply{1, {}};
  });
}

bool dialog(Session&, const Args& args) {
  if (args.size() == 1 && args[0] == "cancel") {
    g_scripted.push_back(standin::DialogReply{1, {}});
    std::cout << "dialog: the next one is cancelled\n";
    return true;
  }
  // All three answers start unset, so a field not named keeps its shown value; "USER=" differs, as
  // it stores an empty string.
  standin::DialogReply reply{0, std::vector<std::optional<std::string>>(3)};
  for (const std::string& a : args) {
    const size_t eq = a.find('=');
    const std::string name = upper(a.substr(0, eq));
    size_t field = 0;
    while (field < 3 && name != kFieldNames[field]) ++field;
    // One bad argument ends the request before anything is queued.
    if (eq == std::string::npos || field == 3) {
      std::cout << "dialog: give cancel or DATASRC=, USER= and PWD= answers, not '" << a << "'\n";
      return false;
    }
    // Splits at the first '=' only, so "PWD=a=b" gives "a=b". The name matches in either case, the
    // value keeps its own, and a repeated field takes the last value.
    reply.answers[field] = a.substr(eq + 1);
    if (field == 2) standin::setSecret(a.substr(eq + 1));
  }
  g_scripted.push_back(std::move(reply));
  std::cout << "dialog: the next one is answered\n";
  return true;
}

// The length counts 2-byte units, not characters; null text or a length of zero or less gives an
// empty string.
std::string utf8(const char16_t* text, int32_t length) {
  std::string out;
  for (int32_t i = 0; text != nullptr && i < length; ++i) {
    uint32_t c = text[i];
    // A surrogate pair makes one character: D83D DE00 becomes 1F600, written as F0 9F 98 80. The
    // test of i + 1 comes first so that a high half at the end doesn't read past the text.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Where the value of every PWD= or PASSWORD= attribute lies, the keyword in
// any case and at any depth of CONOPTS=(...), braces included. A plain value
// runs to the next ';' as ODBC reads it, a ')' in it included: better to
// take too much than to guess which part is the password.
std::vector<std::pair<size_t, size_t>> passwordRanges(std::string_view text) {
  auto keywordAt = [&](size_t at, size_t* valueStart) {
    size_t before = at;
    while (before > 0 && text[before - 1] == ' ') --before;
    if (before != 0 && text[before - 1] != ';' && text[before - 1] != '(') return false;
    for (const char* keyword : {"PWD", "PASSWORD"}) {
      const size_t n = std::strlen(keyword);
      if (at + n > text.size() || upper(std::string(text.substr(at, n))) != keyword) continue;
      size_t eq = at + n;
      while (eq < text.size() && text[eq] == ' ') ++eq;
      if (eq < text.size() && text[eq] == '=') {
        *valueStart = eq + 1;
        return true;
      }
    }
    return false;
  };
  std::vector<std::pair<size_t, size_t>> ranges;
  for (size_t at = 0; at < text.size(); ++at) {
    size_t start;
    if (!keywordAt(at, &start)) continue;
    size_t end = start;
    if (end < text.size() && text[end] == '{') {
      // Braced: to the closing brace; a doubled one is part of the value.
      for (++end; end < text.size(); ++end) {
        if (text[end] != '}') continue;
        if (end + 1 < text.size() && text[end + 1] == '}') {
          ++end;
          continue;
        }
        ++end;
        break;
      }
    } else {
      end = std::min(text.find(';', start), text.size());
    }
    ranges.emplace_back(start, end);
    at = end == start ? start : end - 1;
  }
  return ranges;
}

std::string maskPassword(std::string text) {
  const auto ranges = passwordRanges(text);
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) text.replace(it->first, it->second - it->first, "********");
  return text;
}

std::vector<std::string> passwordsIn(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& [start, end] : passwordRanges(text)) {
    std::string_view value = text.substr(start, end - start);
    std::string plain;
    if (!value.empty() && value.front() == '{') {
      value.remove_prefix(1);
      if (!value.empty() && value.back() == '}') value.remove_suffix(1);
      for (size_t i = 0; i < value.size(); ++i) {
        plain += value[i];
        if (value[i] == '}' && i + 1 < value.size() && value[i + 1] == '}') ++i;
      }
    } else {
      plain = value;
    }
    if (!plain.empty()) out.push_back(plain);
  }
  return out;
}

}  // namespace zavhost
