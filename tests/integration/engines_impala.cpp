// Two engines in one process, each with its own support and call-level-
// interface modules and its own connection to the Impala stand-in through the
// driver manager: their writes and reads interleave, and whichever engine is
// destroyed first, the other goes on working and both end with nothing left.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "integration/roadvalues.h"
#include "unit/connect/library.h"

namespace {

using namespace roadvalues;

// One created engine with one connected library.
struct Side {
  EngineControlBlock* ecb = nullptr;
  std::unique_ptr<conntest::Library> library;
  Connected connected;
  ConnectionContext* lib = nullptr;

  void disconnect() {
    if (library == nullptr) return;
    connected.disconnect(ecb);
    library.reset();
  }
  void destroy() {
    if (ecb != nullptr) {
      EXPECT_EQ(ecb->ipdestroy(ecb), 0);
    }
    ecb = nullptr;
  }
};

// The parameter: the engine created first is destroyed first.
class TwoEngines : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { odbc = std::make_unique<fixtures::OdbcEnv>(); }
  void SetUp() override {
    standin::reset();
    image = qel_main(standin::table(), 0);
    ASSERT_EQ(conntest::cli().selectBackend("odbc"), 0);
    for (Side* s : {&a, &b}) {
      int32_t status = 0;
      CreationRecord creation{nullptr, nullptr, nullptr, &status};
      ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
      s->ecb = creation.ecb;
      s->library = std::make_unique<conntest::Library>(s->ecb, "SERVER=localhost");
      ASSERT_EQ(s->library->parsed, 0);
      s->lib = &s->connected.connect(*s->library);
      ASSERT_NE(s->lib->record, nullptr);
    }
  }
  void TearDown() override {
    for (Side* s : {&a, &b}) s->disconnect(), s->destroy();
    EXPECT_EQ(standin::problems(), std::vector<std::string>{});
    EXPECT_EQ(standin::unexpected(), std::vector<std::string>{});
    EXPECT_EQ(standin::leaks(), std::vector<std::string>{});
    EXPECT_EQ(standin::loadedModules(), std::vector<std::string>{});
  }

  // The tables of one order, apart from the other order's.
  std::string table(const char* side) const { return std::string("from_") + side + (GetParam() ? "_1" : "_2"); }

  static std::unique_ptr<fixtures::OdbcEnv> odbc;
  const ImageInformationBlock* image = nullptr;
  Side a, b;
};
std::unique_ptr<fixtures::OdbcEnv> TwoEngines::odbc;

std::vector<tablehost::NewColumn> numberAndText() {
  std::vector<tablehost::NewColumn> columns(2);
  std::string why;
  EXPECT_TRUE(tablehost::parseColumn("n:num(5)", &columns[0], &why)) << why;
  EXPECT_TRUE(tablehost::parseColumn("t:char(8)", &columns[1], &why)) << why;
  return columns;
}

Rows tableRows(ConnectionContext& lib, const std::string& table) {
  tablehost::Reader r(lib);
  EXPECT_EQ(r.query("SELECT n, t FROM " + table + " ORDER BY n"), 0) << r.failure(0).text();
  StatusCode rc = 0;
  Rows rows = engineRows(r, &rc);
  EXPECT_EQ(rc, 0) << r.failure(rc).text();
  return rows;
}

Rows numbered(const std::string& prefix, int count) {
  Rows rows;
  for (int n = 1; n <= count; ++n) rows.push_back({number(n), text(prefix + std::to_string(n))});
  return rows;
}

TEST_P(TwoEngines, InterleavedWorkThenEitherDestroyedFirst) {
  // Both writers open at once, each on its own engine; an array of two rows
  // flushes on each side between the other's inserts.
  {
    tablehost::Writer wa(*a.lib), wb(*b.lib);
    ASSERT_EQ(wa.create(table("a"), numberAndText(), "INSERTBUFF=2"), 0) << wa.failure(0).text();
    ASSERT_EQ(wb.create(table("b"), numberAndText(), "INSERTBUFF=2"), 0) << wb.failure(0).text();
    for (int n = 1; n <= 5; ++n) {
      for (auto [w, prefix] : {std::pair{&wa, "a"}, std::pair{&wb, "b"}}) {
        w->setNumber(0, n);
        w->setText(1, prefix + std::to_string(n));
        const StatusCode rc = w->insert();
        ASSERT_EQ(rc, 0) << prefix << n << " " << w->failure(rc).text();
      }
    }
    ASSERT_EQ(wa.finish(), 0) << wa.failure(0).text();
    ASSERT_EQ(wb.finish(), 0) << wb.failure(0).text();
  }

  // Each engine reads the other's table, a row from each in turn.
  {
    tablehost::Reader ra(*a.lib), rb(*b.lib);
    ASSERT_EQ(ra.query("SELECT n, t FROM " + table("b") + " ORDER BY n", {"READBUFF=2"}), 0) << ra.failure(0).text();
    ASSERT_EQ(rb.query("SELECT n, t FROM " + table("a") + " ORDER BY n", {"READBUFF=2"}), 0) << rb.failure(0).text();
    for (int n = 1; n <= 5; ++n) {
      for (auto [r, prefix] : {std::pair{&ra, "b"}, std::pair{&rb, "a"}}) {
        const StatusCode rc = r->next();
        ASSERT_EQ(rc, 0) << prefix << n << " " << r->failure(rc).text();
        EXPECT_EQ(r->cell(0).number, n);
        EXPECT_EQ(r->cell(1).text, prefix + std::to_string(n));
      }
    }
    EXPECT_EQ(ra.next(), tablehost::kEndOfData);
    EXPECT_EQ(rb.next(), tablehost::kEndOfData);
    EXPECT_EQ(ra.finish(), 0);
    EXPECT_EQ(rb.finish(), 0);
  }

  Side& first = GetParam() ? a : b;
  Side& survivor = GetParam() ? b : a;
  first.disconnect();
  first.destroy();

  // The survivor still reaches the server: it appends to both tables, reads
  // them back and drops them.
  for (const char* side : {"a", "b"}) {
    tablehost::Writer w(*survivor.lib);
    ASSERT_EQ(w.append(table(side)), 0) << w.failure(0).text();
    w.setNumber(0, 6);
    w.setText(1, "late");
    ASSERT_EQ(w.insert(), 0) << w.failure(0).text();
    ASSERT_EQ(w.finish(), 0) << w.failure(0).text();
  }
  for (const char* side : {"a", "b"}) {
    Rows expected = numbered(side, 5);
    expected.push_back({number(6), text("late")});
    EXPECT_EQ(tableRows(*survivor.lib, table(side)), expected) << table(side);
    tablehost::Statement drop(*survivor.lib);
    drop.table(table(side));
    EXPECT_EQ(drop.drop(), 0) << drop.failure(0).text();
  }
}

INSTANTIATE_TEST_SUITE_P(Order, TwoEngines, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FirstCreatedFirst" : "LastCreatedFirst"; });

}  // namespace
