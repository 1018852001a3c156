// Guard bytes around every host field and after the record survive block and
// single-row delivery of maximal and over-long values. The record is a heap
// block of its exact size, so under AddressSanitizer a write past it stops
// the test as well.
#include "tests/unit/fetch/fixture.h"

using namespace fetchtest;

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr int32_t kGap = 8;

// A field the host gives: SQL type, host length, kind, octet length.
struct Field {
  int16_t type;
  int32_t length;
  uint8_t kind = 2;
  int64_t octets = 0;
};

class Canary : public FetchTest {
 protected:
  // Each field with room for its terminator where it gets one, a guard run
  // before, between and after the fields.
  void fields(std::initializer_list<Field> list) {
    const size_t n = list.size();
    descriptions.assign(n, ColumnDescription{});
    hosts.assign(n, HostColumn{});
    spans.clear();
    int32_t at = kGap;
    size_t i = 0;
    for (const Field& f : list) {
      ColumnDescription& d = descriptions[i];
      HostColumn& h = hosts[i];
      d.sqlType = f.type;
      d.binding.octetLength = f.octets;
      h.description = &d;
      h.kind = f.kind;
      h.recordOffset = at;
      h.recordLength = f.kind == 6 ? 8 : f.length;
      h.maxChars = h.varyingBufferSize = f.kind == 6 ? f.length : 0;
      h.dateTimeCategory = f.type == 91 ? 1 : f.type == 93 ? 3 : 0;
      const bool terminated = f.type == 1 || f.type == 12 || f.type == -2 || f.type == -9;
      const int32_t size = f.kind == 6 ? 16 : f.length + (terminated ? 1 : 0);
      spans.emplace_back(at, at + size);
      at += size + kGap;
      ++i;
    }
    link();
    recordSize = static_cast<size_t>(at);
  }
  void freshRecord() {
    exact.reset(new uint8_t[recordSize]);
    std::memset(exact.get(), kGuard, recordSize);
    base = exact.get();
    for (HostColumn& h : hosts) h.valueAddress = nullptr;
  }
  // Bytes outside every field that no longer hold the guard.
  std::vector<size_t> damagedGuards(bool betweenFields = true) const {
    std::vector<size_t> out;
    for (size_t b = 0; b < recordSize; ++b) {
      bool inField = false;
      for (auto [from, to] : spans) inField |= b >= size_t(from) && b < size_t(to);
      const bool checked = betweenFields || b >= size_t(spans.back().second);
      if (!inField && checked && exact[b] != kGuard) out.push_back(b);
    }
    return out;
  }
  void blockRead(const std::string& rows, uint32_t requestFlags) {
    blockFetch(2);
    ctx.requestFlags = requestFlags;
    script("default cliBindCol -> 0\ndefault cliSetStmtAttr -> 0\ncliExecute -> 0\ncliExtendedFetch -> 0\n" + rows);
    ErrorRecord err{};
    ASSERT_EQ(cliSetStmtAttr(ctx.connection, stmt.hstmt, 27, reinterpret_cast<void*>(intptr_t{2}), 0, &err), 0);
    freshRecord();
    ASSERT_EQ(ipgbuf(&ctx, &base, nullptr), 0);
    ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  }
  void singleRead(const std::string& rows) {
    file.flags = 0;
    script("default cliBindCol -> 0\ncliExecute -> 0\n" + rows + "cliFetch -> drain\n");
    freshRecord();
    ASSERT_EQ(ipgbuf(&ctx, &base, nullptr), 0);
    ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  }
  void TearDown() override {
    FetchTest::TearDown();
    exact.reset();
  }

  std::vector<std::pair<int32_t, int32_t>> spans;
  size_t recordSize = 0;
  std::unique_ptr<uint8_t[]> exact;
};

const std::string kMaxRow = "row \"" + std::string(12, 'c') + "\" 1.7976931348623157e308 \"9999-12-31 23:59:59.999999999\" \"" +
                            std::string(200, 'v') + "\" \"bbbbb\" \"9999-12-31\"\n";
const std::string kLongRow = "row \"" + std::string(40, 'c') + "\" -1.7976931348623157e308 null \"" +
                             std::string(16, 'v') + "\" \"bbbbbb\" null\n";

class HostFields : public Canary {
 protected:
  void SetUp() override {
    Canary::SetUp();
    // CHAR(12), DOUBLE, TIMESTAMP, VARCHAR(16) varying, BINARY(5), DATE.
    fields({{1, 12}, {8, 8}, {93, 8, 2, 16}, {12, 16, 6}, {-2, 5}, {91, 8, 2, 6}});
  }
};

// Both rows have a value cut: the varying one of the first, the CHAR one of the second.
TEST_F(HostFields, SurviveBlockDeliveryColumnByColumn) {
  blockRead(kMaxRow + kLongRow + "default cliError -> 0 message=\"cut\"\n", kReadsBuffersDirectly);
  EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
  EXPECT_EQ(damagedGuards(), std::vector<size_t>{});
  EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
  EXPECT_EQ(damagedGuards(), std::vector<size_t>{});
}

TEST_F(HostFields, TheRecordEndSurvivesBlockDeliveryAsOneImage) {
  blockRead(kMaxRow + kLongRow + "default cliError -> 0 message=\"cut\"\n", 0);
  EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
  EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
  EXPECT_EQ(damagedGuards(/*betweenFields=*/false), std::vector<size_t>{});
}

TEST_F(HostFields, SurviveSingleRowDelivery) {
  singleRead(kMaxRow + kLongRow);
  EXPECT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(damagedGuards(), std::vector<size_t>{});
  EXPECT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(damagedGuards(), std::vector<size_t>{});
  for (int i : {0, 3, 4}) EXPECT_EQ(hosts[i].errorFlag, 1) << i;
  EXPECT_EQ(ipget(&ctx), X_WEOF);
}

std::string nihon20() {
  std::string s;
  for (int i = 0; i < 20; ++i) s += "\xE6\x97\xA5";
  return s;
}

class WideHostFields : public Canary {
 protected:
  void host() override { wideHost(); }
  void SetUp() override {
    Canary::SetUp();
    // WVARCHAR(6) fetched as UCS-2, CHAR(4) in the extra encoding, WVARCHAR(6) varying.
    fields({{-9, 6}, {1, 4}, {-9, 6, 6}});
  }
  // Both rows over-long: 60 characters, Latin-1 text that doubles in the
  // session, and varying text longer than both of its areas.
  const std::string rows = "row \"" + std::string(60, 'n') + "\" \"\xE9\xE9\xE9\xE9\xE9\" \"" +
                           std::string(60, 'n') + "\"\n"
                           "row \"\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\" \"\xE9\xE9\xE9\xE9\" \"" +
                           nihon20() + "\"\n";
};

TEST_F(WideHostFields, SurviveWideBlockDelivery) {
  blockRead(rows + "default cliError -> 0 message=\"cut\"\n", kReadsBuffersDirectly);
  for (int r = 0; r < 2; ++r) {   // the driver cut both varying values and the first CHAR value
    EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
    EXPECT_EQ(hosts[0].errorFlag, 1);
    EXPECT_EQ(hosts[2].errorFlag, 1);
    EXPECT_EQ(damagedGuards(), std::vector<size_t>{});
  }
}

TEST_F(WideHostFields, SurviveWideSingleRowDelivery) {
  singleRead(rows);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(ipget(&ctx), 0);
    EXPECT_EQ(hosts[0].errorFlag, 1);
    EXPECT_EQ(hosts[2].errorFlag, 1);
    EXPECT_EQ(damagedGuards(), std::vector<size_t>{});
  }
  EXPECT_EQ(ipget(&ctx), X_WEOF);
}

}  // namespace
