// The few fields of the engine's FileRecord and StatementRecord, and of the
// EnginePrivateBlock, that the column-format and output-description routines
// read or write, reached through one accessor each so that the routines do not
// depend on how those records are declared. Offsets follow the records' field
// order with natural alignment.
#pragma once
#include <cstring>

#include "frame/controlblock.h"
#include "frame/privateblock.h"

namespace recordfields {

template <typename T>
inline T* at(void* base, int offset) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(base) + offset);
}

// FileRecord: four StatementRecord slots, two SqlTextBuffers, then its flags.
constexpr int kFileInputSlot = 0;
constexpr int kFileFlags = 112;
constexpr int kFileOutputNamed = 128;
constexpr uint32_t FR_REDESCRIBE = 0x2;
// StatementRecord: the handle, then its SqlTextBuffer; partitionCount further on.
constexpr int kStatementSqlTextLength = 8 + static_cast<int>(offsetof(SqlTextBuffer, length));
constexpr int kStatementPartitionCount = 164;

inline StatementRecord* inputStatement(FileRecord* file) {
  return file ? *at<StatementRecord*>(file, kFileInputSlot) : nullptr;
}
inline uint32_t* fileFlags(FileRecord* file) { return at<uint32_t>(file, kFileFlags); }
inline uint32_t* outputNamed(FileRecord* file) { return at<uint32_t>(file, kFileOutputNamed); }
inline int32_t* partitionCount(StatementRecord* statement) {
  return at<int32_t>(statement, kStatementPartitionCount);
}
inline int32_t sqlTextLength(StatementRecord* statement) {
  return statement ? *at<int32_t>(statement, kStatementSqlTextLength) : 0;
}

// EnginePrivateBlock: the transcoders and bytes per character.
constexpr int kUcs2ToSession = 8680;
constexpr int kSessionToUcs2 = 8688;
constexpr int kMaxBytesPerChar = 8704;

inline void* privateWord(const EngineControlBlock* ecb, int offset) {
  if (ecb == nullptr || ecb->privateBlock == nullptr) return nullptr;
  void* value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(ecb->privateBlock) + offset, sizeof value);
  return value;
}
inline bool hasUcs2ToSession(const EngineControlBlock* ecb) { return privateWord(ecb, kUcs2ToSession) != nullptr; }
inline bool hasSessionToUcs2(const EngineControlBlock* ecb) { return privateWord(ecb, kSessionToUcs2) != nullptr; }
inline int32_t maxBytesPerChar(const EngineControlBlock* ecb) {
  if (ecb == nullptr || ecb->privateBlock == nullptr) return 1;
  int32_t n;
  std::memcpy(&n, reinterpret_cast<const uint8_t*>(ecb->privateBlock) + kMaxBytesPerChar, sizeof n);
  return n;
}

}  // namespace recordfields
