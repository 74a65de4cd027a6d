#include "modules/system_modules.h"

#include <string>

extern const unsigned char kModuleSysinit[], kModuleErrorsys[], kModuleLockerr[], kModuleRddsys[], kModuleDbfntx[],
    kModuleDbfcdx[], kModuleDbfonly[], kModuleLanglib[];
// The screen's objects and pick lists, compiled from the language.
extern const unsigned char kModuleTbcolumn[], kModuleTbrowse[], kModuleTbrowsedb[], kModuleAchoice[],
    kModuleDbedit[], kModuleMemoedit[], kModuleBrowse[];
extern const unsigned long kModuleTbcolumn_size, kModuleTbrowse_size, kModuleTbrowsedb_size, kModuleAchoice_size,
    kModuleDbedit_size, kModuleMemoedit_size, kModuleBrowse_size;
extern const unsigned long kModuleSysinit_size, kModuleErrorsys_size, kModuleLockerr_size, kModuleRddsys_size,
    kModuleDbfntx_size, kModuleDbfcdx_size, kModuleDbfonly_size, kModuleLanglib_size;

namespace xrt {
namespace {

struct Embedded {
  const unsigned char* bytes;
  const unsigned long* size;
};

// The system modules in link order. The INIT procedures run by name first
// (MORVINIT$ before all others) and then from the last registered to the
// first, so the lock-retry wrapper finds the default error block in place,
// and the drivers register as DBF, FXDBF, DBFCDX, DBFNTX before RDDSYS
// makes DBFNTX the default.
const Embedded kSystemModules[] = {
    {kModuleSysinit, &kModuleSysinit_size},
    {kModuleErrorsys, &kModuleErrorsys_size},
    {kModuleLockerr, &kModuleLockerr_size},
    {kModuleRddsys, &kModuleRddsys_size},
    {kModuleDbfntx, &kModuleDbfntx_size},
    {kModuleDbfcdx, &kModuleDbfcdx_size},
    {kModuleDbfonly, &kModuleDbfonly_size},
    {kModuleLanglib, &kModuleLanglib_size},  // FIELDBLOCK, FIELDWBLOCK, MEMVARBLOCK
    {kModuleTbcolumn, &kModuleTbcolumn_size},
    {kModuleTbrowse, &kModuleTbrowse_size},
    {kModuleTbrowsedb, &kModuleTbrowsedb_size},
    {kModuleAchoice, &kModuleAchoice_size},
    {kModuleDbedit, &kModuleDbedit_size},
    {kModuleMemoedit, &kModuleMemoedit_size},
    {kModuleBrowse, &kModuleBrowse_size},
};

}  // namespace

bool AppendSystemModules(std::vector<ModuleImage>& modules) {
  for (const Embedded& e : kSystemModules) {
    ModuleImage image;
    std::string error;
    if (!DecodeBuiltInImage(e.bytes, *e.size, image, error)) return false;
    modules.push_back(std::move(image));
  }
  return true;
}

std::string VerifySystemModules() {
  for (const Embedded& e : kSystemModules) {
    ModuleImage image;
    std::string error;
    if (!DecodeImage(e.bytes, *e.size, image, error)) return error;
  }
  return "";
}

}  // namespace xrt
