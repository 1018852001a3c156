// The engine's one set of routines for counted texts (pointer plus length, no
// terminator, host fields padded on the right with blanks): comparing,
// searching, measuring, copying, padding and trimming, plus decimal integers,
// the host clock and pool allocation. They keep no state; the only host data
// they read are the upper-case table, the session and encoding records and
// the clock, and the only host services they ask are folding, comparing and
// transcoding.
//
// Bytes compare as unsigned values and only 0x20 counts as blank. Comparisons
// return 0 for equal, else the 1-based position of the first difference,
// negative when the first text sorts first; the shorter text counts as padded.
// A destination length below zero selects a C string with room ~dstlen (the
// buffer holds room + 1 bytes for the NUL); zero or above selects a field
// whose unused tail is set to blanks.
#pragma once
#include <cstdint>

#include "frame/hostrecords.h"

// The error of inttotext when the number does not fit (host message set 4, number 13).
constexpr StatusCode kNumberDoesNotFit = static_cast<StatusCode>(0x8000200D);

// True when the host has a session record and it marks a multibyte session.
bool isMultibyteSession();
// Upper-cases a text in place: through the host's coreUpcase when it has a
// session record, else byte by byte through its upper-case table.
void upcaseinplace(char* text, int32_t length);

// ---- comparison (textcompare.cpp) ------------------------------------------
int32_t foldcmp(const char* a, int32_t alen, const char* b, int32_t blen, int32_t reserved);
int32_t foldeq(const char* a, int32_t alen, const char* b, int32_t blen);
int32_t padcmp(const char* a, int32_t alen, const char* b, int32_t blen, int32_t pad);
int64_t blankcmpraw(const char* a, int64_t alen, const char* b, int64_t blen);

// ---- search and measure (textsearch.cpp) -----------------------------------
int32_t allchar(int32_t c, const char* text, int32_t n);
int32_t findbyte(const char* p, int32_t n, int32_t c);
int32_t findstr(const char* hay, int32_t haylen, const char* needle, int32_t needlelen);
uint64_t blanklen(const char* text, uint64_t len);
int32_t trimlen(const char* text, int32_t len, int32_t c);
int64_t cstrlen(const char* s);

// ---- copying and joining (textcopy.cpp) ------------------------------------
int32_t copyfield(const char* src, int32_t srclen, char* dst, int32_t dstlen);
void padcopy(const char* src, int32_t srclen, char* dst, int32_t dstlen);
int32_t stripchars(char* text, int32_t textlen, const char* set, int32_t setlen);
// After n come n pairs (const char* text, int32_t length).
int32_t joinfields(char* dst, int32_t dstlen, int32_t sep, int32_t n, ...);
// How much of a text of the session encoding fits into room bytes (at most
// kNameCutRoom) without cutting a character: the longest prefix the host
// can transcode whole, at most three bytes short of room. A single-byte
// session, and a text the host cannot read at all, are cut at room.
constexpr int32_t kNameCutRoom = 256;
int32_t charcut(const char* text, int32_t length, int32_t room);

// ---- numbers (numbers.cpp) --------------------------------------------------
// digits: byte 1 minus sign, byte 2 fill character, bytes 3..12 the digits 0..9.
StatusCode inttotext(int32_t value, char* out, int32_t* lenio, const char* digits);
int32_t itoa10(int32_t value, char* out);  // out has room for 11 bytes

// ---- clock (clock.cpp) and pools (pool.cpp) --------------------------------
double hostnow();
void* poolalloc(MemoryPool* pool, int64_t size, int32_t flags);
int32_t poolfree(MemoryPool* pool, void* block, int64_t size, int32_t flags);
