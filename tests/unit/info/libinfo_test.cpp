// iplibinf and iplibfre: the LibInfoRecord of a connected library, its labels
// from the catalog in the session's language, kept on the connection so a
// second request asks the catalog nothing, and its failures.
#include <gmock/gmock.h>

#include "frame/routines.h"
#include "frame/statusnames.h"
#include "host/runtime/messages.h"
#include "unit/info/fixture.h"

namespace {

// The script covers a whole connection: the last two lines are not used until disconnect(). The
// answers to types 18, 6 and 7 come back as the record's server version, client name and client
// version.
const std::string kConnect =
    "cliAllocEnv -> 0\ncliAllocConnect -> 0\ncliSetConnectAttr -> 0\n"
    "cliGetInfo type=18 -> 0 info=\"2.12.0\"\ncliGetInfo type=6 -> 0 info=\"libimpala.so\"\n"
    "cliGetInfo type=7 -> 0 info=\"02.06.0011\"\ncliGetInfo type=29 -> 0 info=\"`\"\n"
    "cliDisconnect -> 0\ncliFreeEnv -> 0\n";

// A null pointer gives a text of its own, so a missing label can be told from an empty one. The
// length is not looked at in that case.
std::string text(const char* p, int32_t n) { return p != nullptr ? std::string(p, static_cast<size_t>(n)) : "(null)"; }

class LibInfo : public infotest::Engine {
 protected:
  // The script has to be in place before ipconnect runs. A test that calls this must also call
  // disconnect(), which uses up the rest of the script.
  conntest::Library& connected(const std::string& options = "SERVER=h SCHEMA=sales USER=ann PWD=pw") {
    auto& lib = library(options + " DUMMY_CONNECT=YES");
    script(kConnect);
    EXPECT_EQ(ipconnect(&lib.context), 0);
    return lib;
  }
  void disconnect(conntest::Library& lib) {
    // The open count is set by hand to one, so the connection being closed is the last one, and
    // the scripted cliFreeEnv follows its cliDisconnect.
    ecb->openConnections = 1;
    EXPECT_EQ(ipdisconnect(&lib.context), 0);
  }
  // Reads each label by its pointer and length, as a host would, and does not rely on a
  // terminating zero.
  std::vector<std::string> labels(const LibInfoRecord* r) {
    std::vector<std::string> out;
    for (const LibInfoItem& item : r->items) out.push_back(text(item.label, item.labelLength));
    return out;
  }
  std::vector<std::string> values(const LibInfoRecord* r) {
    std::vector<std::string> out;
    for (const LibInfoItem& item : r->items) out.push_back(text(item.value, item.valueLength));
    return out;
  }
  // An address that is never followed. Tests put it in the output pointer beforehand, so that a
  // null afterwards proves the routine wrote it.
  LibInfoRecord* stale = reinterpret_cast<LibInfoRecord*>(uintptr_t{0x5A5A});
};

TEST_F(LibInfo, NotConnectedGivesNoRecord) {
  auto& lib = library("SERVER=h");
  LibInfoRecord* info = stale;
  EXPECT_EQ(iplibinf(ecb, &request(lib).request, &info), 0);
  EXPECT_EQ(info, nullptr);
}

TEST_F(LibInfo, RecordOfAConnectedLibrary) {
  auto& lib = connected();
  LibInfoRecord* info = stale;
  using InfoFn = StatusCode(EngineControlBlock*, void*, LibInfoRecord**);
  // Called through the control block's slot, which has to be cast back to the real signature
  // first.
  ASSERT_EQ(reinterpret_cast<InfoFn*>(ecb->iplibinf)(ecb, &request(lib).request, &info), 0);
  ASSERT_NE(info, nullptr);
  // The record is allocated first and then one copy for each of the five labels, so it is the
  // sixth allocation from the end.
  const standin::Allocation made = standin::allocations()[standin::allocations().size() - 6];
  EXPECT_EQ(made.size, 221);
  EXPECT_EQ(made.flags, 6);
  EXPECT_EQ(text(info->title, info->titleLength), "IMPALA ACCESS ENGINE LIB INFO");
  // The title pointer leads into the record itself. A byte copy of the record would therefore
  // still point into the first one.
  EXPECT_EQ(info->title, info->titleText);
  EXPECT_EQ(info->itemCount, 5);
  EXPECT_EQ(info->itemCountAgain, 5);
  EXPECT_THAT(labels(info), ::testing::ElementsAre("Schema", "User", "Server Version", "Client Name", "Client Version"));
  EXPECT_THAT(values(info), ::testing::ElementsAre("sales", "ann", "2.12.0", "libimpala.so", "02.06.0011"));
  // The record only borrows its labels and values from the connection, so it must not be read once
  // the library is disconnected.
  EXPECT_EQ(info->items[0].label, lib.record()->labels[0].text) << "labels are the connection's";
  EXPECT_EQ(info->items[1].value, lib.record()->user.text) << "values are the connection's";

  // A second request on the same connection asks the catalog nothing.
  const size_t from = standin::calls().size();
  LibInfoRecord* again = nullptr;
  EXPECT_EQ(iplibinf(ecb, &request(lib).request, &again), 0);
  EXPECT_EQ(hostCalls(from, "coreMsgText"), std::vector<std::string>{});
  // Both records point at the same stored label. Freeing either must leave the labels alone, since
  // they belong to the connection.
  EXPECT_EQ(again->items[4].label, info->items[4].label);

  using FreeFn = StatusCode(EngineControlBlock*, LibInfoRecord*);
  EXPECT_EQ(reinterpret_cast<FreeFn*>(ecb->iplibfre)(ecb, info), 0);
  EXPECT_EQ(iplibfre(ecb, again), 0);
  disconnect(lib);
}

struct Language {
  const char* language;
  std::vector<std::string> labels;
};
const Language kLanguages[] = {
    {"en", {"Schema", "User", "Server Version", "Client Name", "Client Version"}},
    {"ja", {"スキーマ", "ユーザー", "サーバー バージョン", "クライアント名", "クライアント バージョン"}},
    {"ko", {"Schema", "User", "Server Version", "Client Name", "Client Version"}},   // carries the English texts
    {"zt", {"結構描述", "使用者", "伺服器版本", "用戶端名稱", "用戶端版本"}},
    {"zh", {"模式", "用户", "服务器版本", "客户端名称", "客户端版本"}},
};

TEST_F(LibInfo, LabelsInTheSessionLanguage) {
  for (const Language& l : kLanguages) {
    SCOPED_TRACE(l.language);
    // The language is set before a fresh connection is made in each round. Labels are kept once
    // read, so a connection reused from the round before would still show the old language.
    standin::setSessionLanguage(l.language);
    auto& lib = connected();
    LibInfoRecord* info = nullptr;
    ASSERT_EQ(iplibinf(ecb, &request(lib).request, &info), 0);
    EXPECT_EQ(labels(info), l.labels);
    iplibfre(ecb, info);
    disconnect(lib);
  }
  // Put back so that later tests find English texts again.
  standin::setSessionLanguage("en");
}

TEST_F(LibInfo, LabelLookupFailureGivesNoRecord) {
  auto& lib = connected();
  // The labels are consecutive messages starting at 89 for Schema, so 91 is the third one. The
  // first two have been read and stored by the time it fails.
  standin::failCall("coreMsgText 1027:91", static_cast<int32_t>(0x803FC0DD));
  const int64_t live = standin::liveBlocks(ecb->pool);
  LibInfoRecord* info = stale;
  EXPECT_EQ(iplibinf(ecb, &request(lib).request, &info), static_cast<StatusCode>(0x803FC0DD));
  // The record was already allocated when the lookup failed. It has to be freed and the output
  // cleared, or the caller would hold half a record.
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(standin::liveBlocks(ecb->pool), live + 2) << "only the two labels read before stay, on the connection";
  disconnect(lib);
}

TEST_F(LibInfo, NoRoom) {
  auto& lib = connected();
  LibInfoRecord* info = stale;
  // The first allocation is the record itself, and nothing can be answered without it.
  standin::failAllocation(1);
  EXPECT_EQ(iplibinf(ecb, &request(lib).request, &info), X_ENOMEM);
  EXPECT_EQ(info, nullptr);

  // Without room for a label's copy the item goes in without it, and the
  // next request tries that label again.
  standin::failAllocation(2);
  ASSERT_EQ(iplibinf(ecb, &request(lib).request, &info), 0);
  // The label is null with length zero, yet the item keeps its place and its value. A reader of
  // the record has to allow for a null label.
  EXPECT_EQ(info->items[0].label, nullptr);
  EXPECT_EQ(info->items[0].labelLength, 0);
  EXPECT_EQ(text(info->items[0].value, info->items[0].valueLength), "sales");
  EXPECT_EQ(text(info->items[1].label, info->items[1].labelLength), "User");
  iplibfre(ecb, info);
  const size_t from = standin::calls().size();
  ASSERT_EQ(iplibinf(ecb, &request(lib).request, &info), 0);
  // Only the missing label is asked for again; the other four were kept, although the record they
  // were first read for has been freed.
  EXPECT_EQ(hostCalls(from, "coreMsgText"), std::vector<std::string>{"coreMsgText 1027:89"});
  EXPECT_EQ(text(info->items[0].label, info->items[0].labelLength), "Schema");
  iplibfre(ecb, info);
  disconnect(lib);
}

TEST_F(LibInfo, APasswordIsNeverTraced) {
  standin::setSecret("s3cr3t");
  standin::setEngineTrace(true);
  standin::traceFlags()->detail = 1;
  auto& lib = connected("SERVER=h USER=ann PWD=s3cr3t");
  // Marked after the connect, so that only the traces of the request itself are compared.
  const size_t from = standin::traces().size();
  LibInfoRecord* info = nullptr;
  ASSERT_EQ(iplibinf(ecb, &request(lib).request, &info), 0);
  const std::vector<std::string> all = standin::traces();
  EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()),
              ::testing::ElementsAre("IMPALA:  Enter iplibinf", "IMPALA:  Exit iplibinf, rc = 0x00000000"));
  iplibfre(ecb, info);
  disconnect(lib);
}

}  // namespace
