// The EngineControlBlock and the static records of module loading and engine
// creation, laid out byte for byte as the host and the support module read
// them. The control block is shared by three parties: the engine writes its
// tag, name, pool and routine vector; the support module fills its routine
// slots and data when creation calls its entry; the host calls the vector.
#pragma once
#include "frame/xdbislots.h"

// Fixes the memory that one engine instance shares with its host and its support module, and the
// asserts after each struct stop the build when a checked field moves. The host finds the
// ModuleDescriptor through the list in the ImageInformationBlock and calls its create routine with
// a CreationRecord. That record brings back the handle, the control block and the capability
// block. Creation sets its completion bit last, initialisation then supplies the private block,
// the settings and the remaining capability fields, and post-initialisation is marked in a word of
// its own. From then on, control passes through the routine slots of the control block.
struct EnginePrivateBlock;

// A routine of the engine's vector; each is called with the arguments its own
// declaration gives, so the table stores them untyped.
using VectorRoutine = StatusCode(...);
using IpDestroyFn = StatusCode(EngineControlBlock* ecb);   // 64
using IpInitFn = StatusCode(EngineControlBlock* ecb);      // 4152
using IpTermFn = StatusCode(EngineControlBlock* ecb);      // 4160

// inttotext's digit record: minus sign, fill character, the ten digits.
struct DigitRecord {
  char reserved0;    // 0
  char minus;        // 1
  char fill;         // 2
  // Ten characters with no terminating NUL, so the array must be indexed and never handed to a
  // string routine, which would run on into whatever follows the record.
  char digits[10];   // 3
};
// All members are char, so the record has alignment 1 and no padding: 1 + 1 + 1 + 10 = 13. A wider
// member would raise the alignment and shift the copy embedded in the control block.
static_assert(sizeof(DigitRecord) == 13);
static_assert(offsetof(DigitRecord, minus) == 1);
static_assert(offsetof(DigitRecord, fill) == 2);
static_assert(offsetof(DigitRecord, digits) == 3);

struct EngineControlBlock {
  // The four letters fill the array and leave no room for a NUL, so the tag has to be copied and
  // compared as exactly four bytes.
  char tag[4];                               // 0: "EIMP"
  uint8_t reserved4[4];                      // 4
  // The type is only declared in this header, so code that includes nothing more can pass the
  // pointer on but not look behind it. A routine that may run between creation and initialisation
  // has to expect null here.
  EnginePrivateBlock* privateBlock;          // 8: null until initialisation
  uint8_t reserved16[12];                    // 16
  // The six letters and the NUL take seven bytes, which leaves nine blanks. A reader must stop at
  // the NUL, because the blanks behind it are filling and not part of the name.
  char name[16];                             // 28: "IMPALA", NUL, blanks
  int32_t nameLength;                        // 44
  // Seen from the handle, the fields behind this point lie 48 bytes lower: ipdestroy is at 16 and
  // ipconinf at 168 - 48 = 120. Moving this run would change each distance that the host counts
  // from its handle.
  uint8_t reserved48[16];                    // 48: the engine handle points here
  // Takes the start of the control block, not the handle, so a caller that holds only the handle
  // must first step back 48 bytes.
  IpDestroyFn* ipdestroy;                    // 64
  uint8_t reserved72[96];                    // 72
  VectorRoutine* ipconinf;                   // 168
  uint8_t reserved176[1424];                 // 176
  // The struct keyword declares the type in the enclosing namespace at this point, so the pointer
  // refers to the block defined further down and needs no separate forward declaration.
  struct DbmsCapabilityBlock* capabilities;  // 1600
  void* clearedAtCreation1608;               // 1608
  void* clearedAtCreation1616;               // 1616
  // The capability block handed to the host comes from this pool, so the pool has to last as long
  // as anyone still reads that block.
  MemoryPool* pool;                          // 1624: the engine MemoryPool
  uint8_t reserved1632[16];                  // 1632

  // ---- support module's routine slots ----
  FwColumnFormatFn* fwColumnFormat;          // 1648
  FwTextInitFn* fwTextInit;                  // 1656
  FwTextAppendFn* fwTextAppend;              // 1664
  FwTextDropFn* fwTextDrop;                  // 1672
  FwPassThroughFn* fwPassThrough;            // 1680
  FwTextResetFn* fwTextReset;                // 1688
  FwTextFreeFn* fwTextFree;                  // 1696
  FwParseOptionsFn* fwParseOptions;          // 1704
  FwReportCloseFn* fwReportClose;            // 1712
  uint8_t reserved1720[8];                   // 1720
  FwChildDescribeFn* fwChildDescribe;        // 1728
  // A reserved run between routine slots stands for whole pointers: these 32 bytes cover four
  // slots, 1736 to 1767. Shortening it would make the next routine be fetched from its neighbour's
  // place.
  uint8_t reserved1736[32];                  // 1736
  // The release, open, close and destroy steps of a child share one function type. The compiler
  // therefore accepts one in place of another, and only the offset tells them apart.
  FwChildStepFn* fwChildRelease;             // 1768
  FwCtlSqlFn* fwCtlSql;                      // 1776
  FwSqlFn* fwSql;                            // 1784
  uint8_t reserved1792[16];                  // 1792
  FwChildStepFn* fwChildOpen;                // 1808
  FwChildStepFn* fwChildClose;               // 1816
  // Whether this routine has run is recorded in postInitDone, far behind the slots, and not in
  // createdFlags.
  FwPostInitFn* fwPostInit;                  // 1824
  uint8_t reserved1832[16];                  // 1832
  FwRecordErrorFn* fwRecordError;            // 1848
  FwInitSizesFn* fwInitSizes;                // 1856
  uint8_t reserved1864[80];                  // 1864
  FwChildCreateFn* fwChildCreate;            // 1944
  FwChildStepFn* fwChildDestroy;             // 1952
  uint8_t reserved1960[8];                   // 1960
  FwAdjustFailureFn* fwAdjustFailure;        // 1968
  uint8_t reserved1976[8];                   // 1976
  FwDialogRunFn* fwDialogRun;                // 1984
  FwDialogStoreFn* fwDialogStore;            // 1992
  FwDialogPrefillFn* fwDialogPrefill;        // 2000
  uint8_t reserved2008[32];                  // 2008
  FwCtlEndFn* fwCtlEnd;                      // 2040
  FwSqlEndFn* fwSqlEnd;                      // 2048
  uint8_t reserved2056[8];                   // 2056
  FwTerminateFn* fwTerminate;                // 2064
  uint8_t reserved2072[56];                  // 2072
  FwLoadFunctionListFn* fwLoadFunctionList;  // 2128
  FwFillFunctionRowsFn* fwFillFunctionRows;  // 2136
  uint8_t reserved2144[8];                   // 2144
  FwParseSqlFunctionsFn* fwParseSqlFunctions;  // 2152
  FwDescribeType4Fn* fwDescribeType4;        // 2160
  uint8_t reserved2168[24];                  // 2168
  FwAppendCreateTextFn* fwAppendCreateText;  // 2192
  uint8_t reserved2200[24];                  // 2200
  FwDescribeTitleFn* fwDescribeTitle;        // 2224
  FwEmptyValueFn* fwEmptyValue;              // 2232
  // Has the same type as the slot before it, so exchanging the two would compile without a word;
  // the offsets 2232 and 2240 are what separates them.
  FwEmptyValueFn* fwEmptyValueVarying;       // 2240
  FwFormatNumberFn* fwFormatNumber;          // 2248
  uint8_t reserved2256[8];                   // 2256
  FwTranscodeColumnFn* fwTranscodeColumn;    // 2264

  // ---- support-module settings (initialisation writes most of 2632..2860) ----
  // Their meaning is the support module's; the engine writes them as given.
  uint8_t reserved2272[360];                 // 2272
  uint32_t setting2632;                      // 2632
  uint8_t reserved2636[8];                   // 2636
  uint32_t setting2644;                      // 2644
  uint8_t reserved2648[16];                  // 2648
  uint32_t setting2664;                      // 2664
  uint32_t setting2668;                      // 2668
  uint8_t reserved2672[8];                   // 2672
  uint32_t setting2680;                      // 2680
  uint32_t setting2684;                      // 2684
  // Four consecutive words at 2688, 2692, 2696 and 2700. The array ends at 2704, where the next
  // reserved run begins.
  uint32_t setting2688[4];                   // 2688
  uint8_t reserved2704[4];                   // 2704
  // Lies in the middle of the settings that initialisation writes after creation. Those writes
  // must go field by field or step over this word, since clearing the range as a block would lose
  // the completion bit.
  uint32_t createdFlags;                     // 2708: creation ORs in 0x2 as its last step
  uint8_t reserved2712[12];                  // 2712
  uint32_t setting2724;                      // 2724
  uint32_t setting2728;                      // 2728
  uint8_t reserved2732[8];                   // 2732
  // Applies when a buffer is set up, so a change here does not resize an SqlTextBuffer that
  // already exists.
  int32_t textCapacity;                      // 2740: initial capacity of new SqlTextBuffers
  uint8_t reserved2744[4];                   // 2744
  int32_t setting2748;                       // 2748
  int32_t setting2752;                       // 2752
  int32_t dbmsEncoding;                      // 2756: the DBMS encoding id
  uint8_t reserved2760[4];                   // 2760
  uint32_t setting2764;                      // 2764
  uint32_t setting2768;                      // 2768
  uint8_t reserved2772[12];                  // 2772
  uint32_t setting2784;                      // 2784
  uint8_t reserved2788[4];                   // 2788
  uint32_t setting2792;                      // 2792
  uint32_t setting2796;                      // 2796
  uint32_t setting2800;                      // 2800
  uint8_t reserved2804[4];                   // 2804
  uint32_t setting2808;                      // 2808
  uint32_t setting2812;                      // 2812
  uint32_t setting2816;                      // 2816
  uint32_t setting2820;                      // 2820
  uint8_t reserved2824[20];                  // 2824
  uint32_t setting2844;                      // 2844
  // Room for a one-character quote only, whereas the ConnectionRecord's own identifierQuote holds
  // up to four characters before its NUL. A longer quote cannot be copied from there to here.
  char identifierQuote[2];                   // 2848: the quote and a NUL
  uint8_t reserved2850[6];                   // 2850
  uint32_t setting2856;                      // 2856
  uint32_t setting2860;                      // 2860
  uint8_t reserved2864[24];                  // 2864

  // ---- SQL value hooks ----
  VectorRoutine* ipdathook;                  // 2888
  VectorRoutine* iptimhook;                  // 2896
  VectorRoutine* ipdtmhook;                  // 2904
  VectorRoutine* ipcolref;                   // 2912
  VectorRoutine* ipcoltyp;                   // 2920
  VectorRoutine* iptrimc;                    // 2928
  uint8_t reserved2936[8];                   // 2936
  VectorRoutine* ipnohdl;                    // 2944
  VectorRoutine* ipnocnv;                    // 2952
  // Holds the same routine as the slot before it, so a replacement has to be stored in both or the
  // two hooks will behave differently.
  VectorRoutine* ipnocnv2960;                // 2960: the same routine in a second hook
  VectorRoutine* ipintvhook;                 // 2968
  uint8_t reserved2976[88];                  // 2976

  // ---- support module's SQL tokens: text, then its int32 length ----
  char selectText[16];        // 3064
  int32_t selectLength;       // 3080
  char fromText[12];          // 3084
  int32_t fromLength;         // 3096
  uint8_t reserved3100[16];   // 3100
  char isText[8];             // 3116
  int32_t isLength;           // 3124
  char notText[8];            // 3128
  int32_t notLength;          // 3136
  char nullText[12];          // 3140
  int32_t nullLength;         // 3152
  uint8_t reserved3156[48];   // 3156
  char descText[12];          // 3204: the descending keyword
  int32_t descLength;         // 3216
  uint8_t reserved3220[48];   // 3220
  char blankText[4];          // 3268
  int32_t blankLength;        // 3272
  char orText[8];             // 3276
  int32_t orLength;           // 3284
  char andText[8];            // 3288
  int32_t andLength;          // 3296
  uint8_t reserved3300[180];  // 3300
  DigitRecord digits;         // 3480: inttotext's digit record
  // The digit record ends at the odd offset 3480 + 13 = 3493, and these 27 bytes lead on to 3520,
  // where the next token begins.
  uint8_t reserved3493[27];   // 3493
  char openParenText[4];      // 3520
  // Even a token of one character is given four bytes of text, which keeps its length on a
  // four-byte boundary: 3520 + 4 = 3524.
  int32_t openParenLength;    // 3524
  char closeParenText[4];     // 3528
  int32_t closeParenLength;   // 3532
  char equalsText[4];         // 3536
  int32_t equalsLength;       // 3540
  char literalQuoteText[4];   // 3544
  int32_t literalQuoteLength; // 3548
  char notEqualText[4];       // 3552
  int32_t notEqualLength;     // 3556
  uint8_t reserved3560[72];   // 3560
  char valueQuoteText[4];     // 3632
  int32_t valueQuoteLength;   // 3636
  char separatorText[4];      // 3640: list separator
  int32_t separatorLength;    // 3644
  uint8_t reserved3648[48];   // 3648
  char insertText[24];        // 3696
  int32_t insertLength;       // 3720
  char valuesText[16];        // 3724
  int32_t valuesLength;       // 3740
  char createText[16];        // 3744
  int32_t createLength;       // 3760
  char dropText[12];          // 3764
  int32_t dropLength;         // 3776
  char tableText[12];         // 3780
  int32_t tableLength;        // 3792
  uint8_t reserved3796[208];  // 3796
  char asText[8];             // 4004
  int32_t asLength;           // 4012
  uint8_t reserved4016[40];   // 4016
  int32_t openConnections;    // 4056
  uint8_t reserved4060[12];   // 4060
  // Three levels deep: connectionTable[n] gives the slot of connection n, and the word that the
  // slot points to is the record, untyped. A reader follows both pointers and then casts to
  // ConnectionRecord*.
  void*** connectionTable;    // 4072: by connection number; each slot's first word takes the ConnectionRecord
  uint8_t reserved4080[48];   // 4080
  int32_t timeFormat;         // 4128: format handle of TIME and DATETIME literals
  // Fills the gap behind the four-byte timeFormat so that the pointers of the routine vector start
  // on an eight-byte boundary, at 4136.
  uint8_t reserved4132[4];    // 4132

  // ---- routine vector ----
  VectorRoutine* iplbpar;     // 4136
  // The table type says nothing about parameters, so the compiler cannot check a call made through
  // it, and float or short arguments would be promoted to double or int. A caller has to convert
  // the pointer to the routine's own type before calling.
  VectorRoutine* ipdspar;     // 4144
  // This entry, ipterm and ipdestroy have full types, because each takes just the control block;
  // the compiler can check calls to them without a cast.
  IpInitFn* ipinit;           // 4152
  IpTermFn* ipterm;           // 4160
  VectorRoutine* ipconnect;   // 4168
  VectorRoutine* ipdisconnect;  // 4176
  uint8_t reserved4184[8];    // 4184
  // The number at the end of the name is the slot's offset and separates entries that share a base
  // name. If the entry moves, the name and its assert have to move with it.
  VectorRoutine* ipnoop4192;  // 4192
  VectorRoutine* ipexec;      // 4200
  uint8_t reserved4208[16];   // 4208
  VectorRoutine* ipdesc;      // 4224
  VectorRoutine* ipgbuf;      // 4232
  VectorRoutine* ipgeti;      // 4240
  VectorRoutine* ipget;       // 4248
  VectorRoutine* ipgett;      // 4256
  VectorRoutine* ipfbuf;      // 4264
  uint8_t reserved4272[32];   // 4272
  VectorRoutine* ipdsname;    // 4304
  VectorRoutine* ipoload;     // 4312
  VectorRoutine* ipins;       // 4320
  VectorRoutine* ipupd;       // 4328
  VectorRoutine* ipdel;       // 4336
  VectorRoutine* ipforc;      // 4344
  VectorRoutine* ipgcnam;     // 4352
  VectorRoutine* ipodesc;     // 4360
  VectorRoutine* ipdxset;     // 4368
  VectorRoutine* ipdesctq;    // 4376
  VectorRoutine* ipopen;      // 4384
  VectorRoutine* ipclose;     // 4392
  VectorRoutine* ipqidx;      // 4400
  VectorRoutine* ipfmidx;     // 4408
  VectorRoutine* iptblname;   // 4416
  VectorRoutine* ipqmem;      // 4424
  VectorRoutine* ipfwdctlsql; // 4432
  VectorRoutine* ipfwdsql;    // 4440
  VectorRoutine* ipptprep;    // 4448
  VectorRoutine* ipnoop4456;  // 4456
  VectorRoutine* ipdesct;     // 4464
  uint8_t reserved4472[16];   // 4472
  VectorRoutine* iplibinf;    // 4488
  VectorRoutine* iplibfre;    // 4496
  VectorRoutine* ipdelm;      // 4504
  VectorRoutine* ipnoop4512;  // 4512
  VectorRoutine* ipdescr;     // 4520
  VectorRoutine* ipcolfmt;    // 4528
  uint8_t reserved4536[32];   // 4536
  VectorRoutine* ipcollst;    // 4568
  VectorRoutine* ipnoupd;     // 4576
  uint8_t reserved4584[16];   // 4584
  VectorRoutine* iplbdflt;    // 4600
  VectorRoutine* ipdsdflt;    // 4608
  VectorRoutine* ipalcol;     // 4616
  VectorRoutine* ipprep;      // 4624
  uint8_t reserved4632[8];    // 4632
  VectorRoutine* ipnoop4640;  // 4640
  VectorRoutine* ipnoop4648;  // 4648
  uint8_t reserved4656[16];   // 4656
  VectorRoutine* ipfcnam;     // 4672
  VectorRoutine* ipfmdat;     // 4680
  VectorRoutine* ipfmtim;     // 4688
  VectorRoutine* ipfmdtm;     // 4696
  uint8_t reserved4704[8];    // 4704
  VectorRoutine* ipconnmatch; // 4712
  VectorRoutine* ipclnam;     // 4720
  VectorRoutine* ipdjqtb;     // 4728
  VectorRoutine* ipnoop4736;  // 4736
  VectorRoutine* ipnoop4744;  // 4744
  VectorRoutine* ipexist;     // 4752
  VectorRoutine* ipfwdsqlend; // 4760
  VectorRoutine* ipfwdctlend; // 4768
  VectorRoutine* ipipfnc;     // 4776
  uint8_t reserved4784[32];   // 4784
  VectorRoutine* ipyoeinf;    // 4816
  VectorRoutine* ipgtkey;     // 4824
  uint8_t reserved4832[8];    // 4832
  VectorRoutine* ipbufsize;   // 4840
  uint8_t reserved4848[16];   // 4848
  VectorRoutine* iprnmm;      // 4864
  uint8_t reserved4872[8];    // 4872
  VectorRoutine* ipcrtop;     // 4880
  VectorRoutine* ipfmnone;    // 4888
  VectorRoutine* ipfmnone4896;  // 4896
  VectorRoutine* ipfmint;     // 4904
  uint8_t reserved4912[40];   // 4912
  VectorRoutine* ipoptvec;    // 4952
  uint8_t reserved4960[16];   // 4960
  // A support module's routine, though it lies outside the slot range 1648 to 2264, so code that
  // walks that range does not reach it. A caller must test it for null before the call.
  FwConnDescriptionFn* fwConnDescription;  // 4976: the support module may leave it null
  uint8_t reserved4984[248];  // 4984
  // Creation does not promise a value here; the word can be relied on as zero only once
  // initialisation has run.
  uint32_t clearedAtInit5232; // 5232: initialisation sets 0
  uint8_t reserved5236[4];    // 5236
  void* supportModule;        // 5240: module handle of ZAVXDBI
  // A different word from createdFlags, although the names are close: this one tells how creation
  // was done, the other that it was completed.
  uint32_t creationFlags;     // 5248: kCreatedWithoutCli
  uint8_t reserved5252[68];   // 5252
  // A full word rather than a bit, and independent of the completion bit: a block can be
  // completely created while this is still not 1.
  uint32_t postInitDone;      // 5320: 1 after the support module's post-initialisation
  // Brings the block to its full size: 5324 + 1052 = 6376.
  uint8_t reserved5324[1052]; // 5324
};
constexpr uint32_t kCreatedWithoutCli = 0x800;  // creationFlags: no call-level-interface module
constexpr uint32_t kCreationComplete = 0x2;     // createdFlags

#define TARNWICK_AT(field, at) static_assert(offsetof(EngineControlBlock, field) == (at), #field)
static_assert(sizeof(EngineControlBlock) == 6376);
TARNWICK_AT(tag, 0); TARNWICK_AT(privateBlock, 8); TARNWICK_AT(name, 28); TARNWICK_AT(nameLength, 44);
TARNWICK_AT(ipdestroy, 64); TARNWICK_AT(ipconinf, 168); TARNWICK_AT(capabilities, 1600);
TARNWICK_AT(clearedAtCreation1608, 1608); TARNWICK_AT(clearedAtCreation1616, 1616); TARNWICK_AT(pool, 1624);
TARNWICK_AT(createdFlags, 2708); TARNWICK_AT(textCapacity, 2740); TARNWICK_AT(dbmsEncoding, 2756);
TARNWICK_AT(setting2632, 2632); TARNWICK_AT(setting2644, 2644); TARNWICK_AT(setting2664, 2664);
TARNWICK_AT(setting2668, 2668); TARNWICK_AT(setting2680, 2680); TARNWICK_AT(setting2684, 2684);
TARNWICK_AT(setting2688, 2688); TARNWICK_AT(setting2724, 2724); TARNWICK_AT(setting2728, 2728);
TARNWICK_AT(setting2748, 2748); TARNWICK_AT(setting2752, 2752); TARNWICK_AT(setting2764, 2764);
TARNWICK_AT(setting2768, 2768); TARNWICK_AT(setting2784, 2784); TARNWICK_AT(setting2792, 2792);
TARNWICK_AT(setting2796, 2796); TARNWICK_AT(setting2800, 2800); TARNWICK_AT(setting2808, 2808);
TARNWICK_AT(setting2812, 2812); TARNWICK_AT(setting2816, 2816); TARNWICK_AT(setting2820, 2820);
TARNWICK_AT(setting2844, 2844); TARNWICK_AT(identifierQuote, 2848); TARNWICK_AT(setting2856, 2856);
TARNWICK_AT(setting2860, 2860);
TARNWICK_AT(selectText, 3064); TARNWICK_AT(selectLength, 3080); TARNWICK_AT(fromText, 3084);
TARNWICK_AT(fromLength, 3096); TARNWICK_AT(isText, 3116); TARNWICK_AT(isLength, 3124);
TARNWICK_AT(notText, 3128); TARNWICK_AT(notLength, 3136);
TARNWICK_AT(nullText, 3140); TARNWICK_AT(nullLength, 3152); TARNWICK_AT(descText, 3204);
TARNWICK_AT(descLength, 3216); TARNWICK_AT(blankText, 3268); TARNWICK_AT(blankLength, 3272);
TARNWICK_AT(orText, 3276); TARNWICK_AT(orLength, 3284); TARNWICK_AT(andText, 3288); TARNWICK_AT(andLength, 3296);
TARNWICK_AT(digits, 3480); TARNWICK_AT(openParenText, 3520); TARNWICK_AT(openParenLength, 3524);
TARNWICK_AT(closeParenText, 3528); TARNWICK_AT(closeParenLength, 3532); TARNWICK_AT(equalsText, 3536);
TARNWICK_AT(equalsLength, 3540); TARNWICK_AT(literalQuoteText, 3544); TARNWICK_AT(literalQuoteLength, 3548);
TARNWICK_AT(notEqualText, 3552); TARNWICK_AT(notEqualLength, 3556); TARNWICK_AT(valueQuoteText, 3632);
TARNWICK_AT(valueQuoteLength, 3636); TARNWICK_AT(separatorText, 3640); TARNWICK_AT(separatorLength, 3644);
TARNWICK_AT(insertText, 3696); TARNWICK_AT(insertLength, 3720); TARNWICK_AT(valuesText, 3724);
TARNWICK_AT(valuesLength, 3740); TARNWICK_AT(createText, 3744); TARNWICK_AT(createLength, 3760);
TARNWICK_AT(tableText, 3780); TARNWICK_AT(tableLength, 3792); TARNWICK_AT(asText, 4004);
TARNWICK_AT(asLength, 4012); TARNWICK_AT(openConnections, 4056); TARNWICK_AT(connectionTable, 4072);
TARNWICK_AT(timeFormat, 4128); TARNWICK_AT(dropText, 3764); TARNWICK_AT(dropLength, 3776);
TARNWICK_AT(clearedAtInit5232, 5232);
TARNWICK_AT(supportModule, 5240); TARNWICK_AT(creationFlags, 5248); TARNWICK_AT(postInitDone, 5320);

// Every routine slot that the support module's entry fills, with its offset:
// its own slots, the SQL value hooks and the vector. The offsets are checked
// here; the stand-in support module gives each slot a stub of its own type.
#define TARNWICK_FILLED_ROUTINE_SLOTS(X) \
  X(fwColumnFormat, 1648) X(fwTextInit, 1656) X(fwTextAppend, 1664) X(fwTextDrop, 1672) \
  X(fwPassThrough, 1680) X(fwTextReset, 1688) X(fwTextFree, 1696) X(fwParseOptions, 1704) \
  X(fwReportClose, 1712) X(fwChildDescribe, 1728) X(fwChildRelease, 1768) X(fwCtlSql, 1776) X(fwSql, 1784) \
  X(fwChildOpen, 1808) X(fwChildClose, 1816) X(fwPostInit, 1824) X(fwRecordError, 1848) X(fwInitSizes, 1856) \
  X(fwChildCreate, 1944) X(fwChildDestroy, 1952) X(fwAdjustFailure, 1968) X(fwDialogRun, 1984) \
  X(fwDialogStore, 1992) X(fwDialogPrefill, 2000) X(fwCtlEnd, 2040) X(fwSqlEnd, 2048) X(fwTerminate, 2064) \
  X(fwLoadFunctionList, 2128) X(fwFillFunctionRows, 2136) X(fwParseSqlFunctions, 2152) \
  X(fwDescribeType4, 2160) X(fwAppendCreateText, 2192) X(fwDescribeTitle, 2224) X(fwEmptyValue, 2232) \
  X(fwEmptyValueVarying, 2240) X(fwFormatNumber, 2248) X(fwTranscodeColumn, 2264) X(ipdathook, 2888) \
  X(iptimhook, 2896) X(ipdtmhook, 2904) X(ipcolref, 2912) X(ipcoltyp, 2920) X(iptrimc, 2928) X(ipnohdl, 2944) \
  X(ipnocnv, 2952) X(ipnocnv2960, 2960) X(ipintvhook, 2968) X(iplbpar, 4136) X(ipdspar, 4144) X(ipinit, 4152) \
  X(ipterm, 4160) X(ipconnect, 4168) X(ipdisconnect, 4176) X(ipnoop4192, 4192) X(ipexec, 4200) \
  X(ipdesc, 4224) X(ipgbuf, 4232) X(ipgeti, 4240) X(ipget, 4248) X(ipgett, 4256) X(ipfbuf, 4264) \
  X(ipdsname, 4304) X(ipoload, 4312) X(ipins, 4320) X(ipupd, 4328) X(ipdel, 4336) X(ipforc, 4344) \
  X(ipgcnam, 4352) X(ipodesc, 4360) X(ipdxset, 4368) X(ipdesctq, 4376) X(ipopen, 4384) X(ipclose, 4392) \
  X(ipqidx, 4400) X(ipfmidx, 4408) X(iptblname, 4416) X(ipqmem, 4424) X(ipfwdctlsql, 4432) X(ipfwdsql, 4440) \
  X(ipptprep, 4448) X(ipnoop4456, 4456) X(ipdesct, 4464) X(iplibinf, 4488) X(iplibfre, 4496) X(ipdelm, 4504) \
  X(ipnoop4512, 4512) X(ipdescr, 4520) X(ipcolfmt, 4528) X(ipcollst, 4568) X(ipnoupd, 4576) X(iplbdflt, 4600) \
  X(ipdsdflt, 4608) X(ipalcol, 4616) X(ipprep, 4624) X(ipnoop4640, 4640) X(ipnoop4648, 4648) X(ipfcnam, 4672) \
  X(ipfmdat, 4680) X(ipfmtim, 4688) X(ipfmdtm, 4696) X(ipconnmatch, 4712) X(ipclnam, 4720) X(ipdjqtb, 4728) \
  X(ipnoop4736, 4736) X(ipnoop4744, 4744) X(ipexist, 4752) X(ipfwdsqlend, 4760) X(ipfwdctlend, 4768) \
  X(ipipfnc, 4776) X(ipyoeinf, 4816) X(ipgtkey, 4824) X(ipbufsize, 4840) X(iprnmm, 4864) X(ipcrtop, 4880) \
  X(ipfmnone, 4888) X(ipfmnone4896, 4896) X(ipfmint, 4904) X(ipoptvec, 4952) X(fwConnDescription, 4976)
#define TARNWICK_AT_SLOT(field, at) TARNWICK_AT(field, at);
TARNWICK_FILLED_ROUTINE_SLOTS(TARNWICK_AT_SLOT)
#undef TARNWICK_AT_SLOT
#undef TARNWICK_AT

// 88 bytes from the engine pool, handed to the host through the CreationRecord.
// Initialisation fills the fields creation leaves; their meaning is the host's.
struct DbmsCapabilityBlock {
  uint16_t field0;         // 0
  uint16_t field2;         // 2
  uint16_t field4;         // 4
  // Not alignment padding: a uint16_t could start at 6, so without these two bytes field8 and the
  // fields after it would slide down.
  uint8_t reserved6[2];    // 6
  uint16_t field8;         // 8
  uint16_t field10;        // 10
  uint16_t field12;        // 12
  uint16_t field14;        // 14
  uint8_t reserved16[2];   // 16
  uint16_t field18;        // 18
  // The fields named flags hold single bits, so a writer should add its bits with OR and leave the
  // others standing, as creation does with flags72.
  uint16_t flags20;        // 20
  uint8_t reserved22[2];   // 22
  uint16_t field24;        // 24
  uint16_t field26;        // 26
  uint16_t field28;        // 28
  uint16_t field30;        // 30
  uint8_t reserved32[4];   // 32
  uint16_t flags36;        // 36
  uint16_t field38;        // 38
  uint16_t field40;        // 40
  uint16_t field42;        // 42
  uint8_t reserved44[2];   // 44
  uint16_t field46;        // 46
  uint8_t reserved48[4];   // 48
  // Already set when initialisation starts, which fills only what creation left; clearing the
  // whole block at that stage would lose the 32.
  uint16_t field52;        // 52: creation sets 32
  // Takes the block from 54 to 56, the four-byte boundary that the uint32_t behind it needs.
  uint8_t reserved54[2];   // 54
  uint32_t field56;        // 56
  uint8_t reserved60[12];  // 60
  // Because creation uses OR, the word must hold a defined value beforehand; on uninitialised
  // memory the other fifteen bits would be random.
  uint16_t flags72;        // 72: creation ORs in 0x20
  uint8_t reserved74[2];   // 74
  uint32_t field76;        // 76
  uint8_t reserved80[8];   // 80
};
#define TARNWICK_CAP(field, at) static_assert(offsetof(DbmsCapabilityBlock, field) == (at), #field)
// The widest member has four bytes, so the block needs only four-byte alignment, and 80 + 8 = 88
// leaves no tail padding.
static_assert(sizeof(DbmsCapabilityBlock) == 88);
TARNWICK_CAP(field0, 0); TARNWICK_CAP(field2, 2); TARNWICK_CAP(field4, 4); TARNWICK_CAP(field8, 8);
TARNWICK_CAP(field10, 10); TARNWICK_CAP(field12, 12); TARNWICK_CAP(field14, 14); TARNWICK_CAP(field18, 18);
TARNWICK_CAP(flags20, 20); TARNWICK_CAP(field24, 24); TARNWICK_CAP(field26, 26); TARNWICK_CAP(field28, 28);
TARNWICK_CAP(field30, 30); TARNWICK_CAP(flags36, 36); TARNWICK_CAP(field38, 38); TARNWICK_CAP(field40, 40);
TARNWICK_CAP(field42, 42); TARNWICK_CAP(field46, 46); TARNWICK_CAP(field52, 52); TARNWICK_CAP(field56, 56);
TARNWICK_CAP(flags72, 72); TARNWICK_CAP(field76, 76);
#undef TARNWICK_CAP

// The module's creation entry, as the ModuleDescriptor hands it to the host.
struct CreationRecord;
using IpCreateFn = StatusCode(void* unused, CreationRecord* record);

// Read by the host's loader; static in the module.
struct ModuleDescriptor {
  uint16_t zero;          // 0
  uint16_t allOnes;       // 2: 0xFFFF
  uint32_t size1;         // 4: 1024
  uint32_t size2;         // 8: 1024
  // Eight letters and a NUL use nine of the twelve bytes. The full twelve carry the struct from 12
  // to 24, where the pointer behind it is aligned.
  char name[12];          // 12: "tarnwick"
  // The routine's first argument is not used; everything passes in and out through the
  // CreationRecord given as the second.
  IpCreateFn* create;     // 24: ipcreate
  uint32_t words[4];      // 32: 2, 9683, 573668865, 15
};
static_assert(sizeof(ModuleDescriptor) == 48);
static_assert(offsetof(ModuleDescriptor, allOnes) == 2);
static_assert(offsetof(ModuleDescriptor, size1) == 4);
static_assert(offsetof(ModuleDescriptor, size2) == 8);
static_assert(offsetof(ModuleDescriptor, name) == 12);
static_assert(offsetof(ModuleDescriptor, create) == 24);
static_assert(offsetof(ModuleDescriptor, words) == 32);

// Returned by qel_main.
struct ImageInformationBlock {
  // The text has 22 characters, so with its NUL it occupies 23 of the 24 bytes, and a longer
  // marker would barely fit.
  char marker[24];                     // 0: "ZAV_Image_Information="
  uint32_t magic;                      // 24: 0xB0BDEBED
  uint32_t format;                     // 28: 8
  // Together the three texts from here on take 6 + 20 + 30 = 56 bytes, from 32 to 88, so the
  // pointer that follows is aligned without hidden padding. Resizing one of them means adjusting
  // another.
  char version[6];                     // 32
  char release[20];                    // 38
  // The form is that of the predefined __DATE__: eleven characters, with a blank before a day
  // below ten. With the NUL that fills twelve of the thirty bytes.
  char buildDate[30];                  // 58: "Mmm dd yyyy"
  // Points into its own block, so a plain copy of the block would still refer to the modules of
  // the original. The original has to stay in place as long as the list is read.
  const ModuleDescriptor* const* list; // 88: address of `modules` below
  const char* notice;                  // 96
  char level[8];                       // 104: "001"
  // The null ends the list, so a reader walks to it without needing a count. A second module would
  // need a third element, which takes the block from 128 to 136 bytes and trips the size assert.
  const ModuleDescriptor* modules[2];  // 112: the descriptor, then null
};
static_assert(sizeof(ImageInformationBlock) == 128);
static_assert(offsetof(ImageInformationBlock, magic) == 24);
static_assert(offsetof(ImageInformationBlock, format) == 28);
static_assert(offsetof(ImageInformationBlock, version) == 32);
static_assert(offsetof(ImageInformationBlock, release) == 38);
static_assert(offsetof(ImageInformationBlock, buildDate) == 58);
static_assert(offsetof(ImageInformationBlock, list) == 88);
static_assert(offsetof(ImageInformationBlock, notice) == 96);
static_assert(offsetof(ImageInformationBlock, level) == 104);
static_assert(offsetof(ImageInformationBlock, modules) == 112);

// Copied out whole by zqvercn1; its contents are ours.
struct VersionBlock {
  // Since the whole array is copied, the receiver needs room for 208 bytes however short the text
  // is.
  char text[208];
};
static_assert(sizeof(VersionBlock) == 208);

// Host-owned, second argument of ipcreate.
struct CreationRecord {
  // The value to test after the call. Adding back the distance, handle - 48 is the same address as
  // ecb.
  void* handle;                        // 0: control block + 48; null after a failure
  // The host receives the engine's own block and not a copy, so fields that initialisation fills
  // later become visible through this pointer.
  DbmsCapabilityBlock* capabilities;   // 8
  EngineControlBlock* ecb;             // 16
  // Serves in both directions through one int32_t, so creation has to read the -1 before it stores
  // its result there.
  int32_t* status;                     // 24: in -1 = no call-level interface; out the result
};
// The host provides this memory, so its size is part of the agreement: four pointers of eight
// bytes each. A field added at the end would be written beyond what the host set aside.
static_assert(sizeof(CreationRecord) == 32);
static_assert(offsetof(CreationRecord, capabilities) == 8);
static_assert(offsetof(CreationRecord, ecb) == 16);
static_assert(offsetof(CreationRecord, status) == 24);
// Has to equal the offset of reserved48 in the control block; the two can only be changed
// together.
constexpr int32_t kEngineHandleOffset = 48;   // the host's view of the block starts here
