// The routines of the HDFS access module `zavxbamv` that the stand-in host's
// file services call: the module keeps the option container (hostbag) of a
// connection, resolves HDFS paths to files under a local folder, and opens,
// writes, closes and deletes them. The folder is named by the environment
// variable HDFS_STANDIN_DIR, which the Impala stand-in reads as well; an HDFS
// path /a/b is the file <folder>/a/b.
#pragma once
#include <cstdint>

#include "frame/hostcalls.h"

constexpr const char* kHdfsRootVariable = "HDFS_STANDIN_DIR";

struct HdfsModuleTable {
  void (*reset)();
  // One "key='value'" (apostrophes doubled inside) or "key=value" line.
  int32_t (*hostbagAdd)(void** hostbag, const char* text, int32_t length);
  // A reference to an HDFS path through a hostbag; 0 and the reference, or a status.
  int32_t (*assign)(void* hostbag, const char* path, int32_t length, void** reference);
  int32_t (*exists)(void* reference);
  int32_t (*open)(void* reference, int32_t mode, HostFile** file);
  int32_t (*close)(HostFile* file);
  int32_t (*remove)(void* reference);
  void (*deassign)(void* reference);
  // The file system address the reference was resolved with ("hdfs://nn:8020").
  const char* (*address)(void* reference);
  // The value a hostbag holds for a key, or null when it holds none.
  const char* (*hostbagValue)(void* hostbag, const char* key, int32_t* length);
};

extern "C" const HdfsModuleTable* zavxbamv_table();
