// The stand-in host's own messages: the texts of the statuses its services
// return (memory, option parsing, transcoding, calls it does not serve,
// message lookup), in the five languages of the catalogs, so a failure of
// the host reads in the session's language like the engine's do.
#include <string_view>

#include "host/runtime/messages.h"

namespace standin {
namespace {

struct HostMessage {
  int32_t set, number;
  const char* text[5];   // en, ja, ko, zt, zh
};

constexpr std::string_view kLanguages[] = {"en", "ja", "ko", "zt", "zh"};

// Sets: 0 the engine creation's own answer 1016 (not a status), 1 general,
// 7 option text, 578 host records, 2016 the stand-in's services, 2040 messages.
constexpr HostMessage kMessages[] = {
    {0, 1016,
     {"The engine could not allocate its control blocks.", "エンジンの制御ブロックを割り当てられませんでした。",
      "엔진의 제어 블록을 할당할 수 없습니다.", "引擎無法配置其控制區塊。", "引擎无法分配其控制块。"}},
    {1, 3,
     {"The host could not allocate memory.", "ホストはメモリを割り当てられませんでした。",
      "호스트가 메모리를 할당할 수 없습니다.", "主機無法配置記憶體。", "主机无法分配内存。"}},
    {1, 11,
     {"The request is not supported.", "この要求はサポートされていません。", "이 요청은 지원되지 않습니다.",
      "不支援此要求。", "不支持此请求。"}},
    {7, 21,
     {"The option text cannot be read from: %s", "オプションのテキストを読み取れません: %s",
      "옵션 텍스트를 읽을 수 없습니다: %s", "無法讀取選項文字: %s", "无法读取选项文本: %s"}},
    {7, 22,
     {"Unknown option: %s.", "不明なオプションです: %s。", "알 수 없는 옵션: %s.", "不明的選項: %s。",
      "未知选项: %s。"}},
    // The level (11 libname, 22 data set) and the option's name, as the
    // engine's option checks and the host's parser hand them over.
    {7, 23,
     {"Invalid value of option %#2s (option level %#1,@ld).", "オプション %#2s の値が無効です (オプションレベル %#1,@ld)。",
      "옵션 %#2s의 값이 잘못되었습니다 (옵션 수준 %#1,@ld).", "選項 %#2s 的值無效 (選項層級 %#1,@ld)。",
      "选项 %#2s 的值无效 (选项级别 %#1,@ld)。"}},
    {578, 8,
     {"The text cannot be transcoded to or from the session encoding.",
      "テキストをセッションのエンコーディングとの間で変換できません。",
      "텍스트를 세션 인코딩으로 또는 세션 인코딩에서 변환할 수 없습니다.", "無法在工作階段編碼之間轉換文字。",
      "无法在会话编码之间转换文本。"}},
    // The status a connection dialog the user cancelled ends the connect with.
    {578, 44,
     {"The connection dialog was cancelled.", "接続ダイアログはキャンセルされました。",
      "연결 대화 상자가 취소되었습니다.", "連線對話方塊已取消。", "连接对话框已取消。"}},
    {578, 71,
     {"A key column is not a column of the table.", "キー列がテーブルの列ではありません。",
      "키 열이 테이블의 열이 아닙니다.", "索引鍵欄不是資料表的欄。", "键列不是表的列。"}},
    {2016, 1,
     {"The host does not serve this call.", "ホストはこの呼び出しを提供していません。",
      "호스트가 이 호출을 제공하지 않습니다.", "主機不提供此呼叫。", "主机不提供此调用。"}},
    {2016, 2,
     {"A host service could not do its work.", "ホストのサービスが処理を完了できませんでした。",
      "호스트 서비스가 작업을 완료하지 못했습니다.", "主機服務無法完成工作。", "主机服务无法完成其工作。"}},
    {2016, 4,
     {"A wait ran out of time.", "待機がタイムアウトしました。", "대기 시간이 초과되었습니다.", "等候逾時。",
      "等待超时。"}},
    {2040, 9,
     {"No message catalog is available.", "メッセージカタログがありません。", "메시지 카탈로그가 없습니다.",
      "沒有可用的訊息目錄。", "没有可用的消息目录。"}},
    {2040, 221,
     {"There is no message text for status %s.", "状態 %s のメッセージテキストがありません。",
      "상태 %s에 대한 메시지 텍스트가 없습니다.", "狀態 %s 沒有訊息文字。", "状态 %s 没有消息文本。"}},
};

}  // namespace

const char* findHostMessage(std::string_view language, int32_t set, int32_t number) {
  size_t l = 0;
  while (l < std::size(kLanguages) && kLanguages[l] != language) ++l;
  if (l == std::size(kLanguages)) l = 0;
  for (const HostMessage& m : kMessages)
    if (m.set == set && m.number == number) return m.text[l];
  return nullptr;
}

}  // namespace standin
