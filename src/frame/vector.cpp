// The routine vector and the SQL value hooks: which engine routine creation
// stores at which byte of the EngineControlBlock. Slots not listed keep what
// the support module's entry put there.
#include <cstring>

#include "frame/routines.h"

namespace {
// One store: the byte position in the EngineControlBlock and the address written there. The
// position is a plain number, so the compiler checks neither that a slot lies there nor that it
// has the routine's type; both rest on the table below.
struct VectorStore {
  int32_t offset;
  VectorRoutine* routine;
};

// Gives routines of different signatures one pointer type, so that they fit in one array. The cast
// changes no address, but it also hides the signature: a routine must still be called through its
// own type, so the slot's declared type and the routine's parameters have to agree by hand. For
// example, ipcoltyp takes two arguments and returns int32_t, while the hooks beside it take three.
template <typename Fn>
VectorRoutine* routine(Fn* fn) {
  return reinterpret_cast<VectorRoutine*>(fn);
}

const VectorStore kVectorStores[] = {
    {64, routine(ipdestroy)},     {168, routine(ipconinf)},
    // SQL value hooks
    {2888, routine(ipdathook)},   {2896, routine(iptimhook)},   {2904, routine(ipdtmhook)},
    {2912, routine(ipcolref)},    {2920, routine(ipcoltyp)},    {2928, routine(iptrimc)},
    {2944, routine(ipnohdl)},     {2952, routine(ipnocnv)},     {2960, routine(ipnocnv)},
    {2968, routine(ipintvhook)},
    // routine vector
    {4136, routine(iplbpar)},     {4144, routine(ipdspar)},     {4152, routine(ipinit)},
    {4160, routine(ipterm)},      {4168, routine(ipconnect)},   {4176, routine(ipdisconnect)},
    {4192, routine(ipnoop)},      {4200, routine(ipexec)},      {4224, routine(ipdesc)},
    {4232, routine(ipgbuf)},      {4240, routine(ipgeti)},      {4248, routine(ipget)},
    {4256, routine(ipgett)},      {4264, routine(ipfbuf)},      {4304, routine(ipdsname)},
    {4312, routine(ipoload)},     {4320, routine(ipins)},       {4328, routine(ipupd)},
    {4336, routine(ipdel)},       {4344, routine(ipforc)},      {4352, routine(ipgcnam)},
    {4360, routine(ipodesc)},     {4368, routine(ipdxset)},     {4376, routine(ipdesctq)},
    {4384, routine(ipopen)},      {4392, routine(ipclose)},     {4400, routine(ipqidx)},
    {4408, routine(ipfmidx)},     {4416, routine(iptblname)},   {4424, routine(ipqmem)},
    {4432, routine(ipfwdctlsql)}, {4440, routine(ipfwdsql)},    {4448, routine(ipptprep)},
    {4456, routine(ipnoop)},      {4464, routine(ipdesct)},     {4488, routine(iplibinf)},
    {4496, routine(iplibfre)},    {4504, routine(ipdelm)},      {4512, routine(ipnoop)},
    {4520, routine(ipdescr)},     {4528, routine(ipcolfmt)},    {4568, routine(ipcollst)},
    {4576, routine(ipnoupd)},     {4600, routine(iplbdflt)},    {4608, routine(ipdsdflt)},
    {4616, routine(ipalcol)},     {4624, routine(ipprep)},      {4640, routine(ipnoop)},
    {4648, routine(ipnoop)},      {4672, routine(ipfcnam)},     {4680, routine(ipfmdat)},
    {4688, routine(ipfmtim)},     {4696, routine(ipfmdtm)},     {4712, routine(ipconnmatch)},
    {4720, routine(ipclnam)},     {4728, routine(ipdjqtb)},     {4736, routine(ipnoop)},
    {4744, routine(ipnoop)},      {4752, routine(ipexist)},     {4760, routine(ipfwdsqlend)},
    {4768, routine(ipfwdctlend)}, {4776, routine(ipipfnc)},     {4816, routine(ipyoeinf)},
    {4824, routine(ipgtkey)},     {4840, routine(ipbufsize)},   {4864, routine(iprnmm)},
    {4880, routine(ipcrtop)},     {4888, routine(ipfmnone)},    {4896, routine(ipfmnone)},
    {4904, routine(ipfmint)},     {4952, routine(ipoptvec)},
};
// Catches a row lost or added by accident, but not a wrong or repeated offset. With a repeated
// offset, the later row would win.
static_assert(sizeof kVectorStores / sizeof kVectorStores[0] == 83);
}  // namespace

// Needs a non-null block of at least 4960 bytes, since the last row writes 8 bytes at 4952.
// Running it again stores the same pointers.
void storevector(EngineControlBlock* ecb) {
  auto* base = reinterpret_cast<uint8_t*>(ecb);
  // Copies the pointer's bytes, because the slot is known by number and not as a member. The row
  // {4152, ipinit} fills bytes 4152 to 4159.
  for (const VectorStore& store : kVectorStores)
    std::memcpy(base + store.offset, &store.routine, sizeof store.routine);
}
