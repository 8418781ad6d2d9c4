// Running code given as text: execute_string and execute_file.
#include <fstream>
#include <string>

#include "Code_Error.h"
#include "Code_Exec.h"
#include "Code_Function.h"
#include "Code_Main.h"
#include "Routine.h"
#include "Variable_Functions.h"

namespace zr {

namespace {

// Compiles `text` as a program and runs it with the further arguments in the
// argument slots; the slots are restored afterwards, argument_count is not
// touched.
void ExecuteText(CInstance* self, CInstance* other, std::string_view text, std::string_view what, int argc,
                 RValue& result, RValue* args) {
  ArgumentFrame frame;  // the slots of its own; the count and name stay the caller's
  LoadArgumentSlots(args + 1, argc - 1);
  CCode code(text, false);
  if (!code.Compile()) {
    Report("COMPILATION ERROR in " + std::string(what) + " to be executed\r" + ErrorText(), false);
    ClearError();
    return;
  }
  RunAndReport(self, other, &code, result);
}

ZR_ROUTINE(FExecuteString) {
  if (argc < 1) return;
  ExecuteText(self, other, ArgText(a[0]), "string", argc, r, a);
}

ZR_ROUTINE(FExecuteFile) {
  if (argc < 1) return;
  std::ifstream in(std::string(ArgText(a[0])), std::ios::binary);
  if (!in) {
    ReportInContext("Trying to execute non-existing file.", false);
    return;
  }
  // The program is the file's lines, each followed by CR.
  std::string program, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    program += line;
    program += '\r';
  }
  ExecuteText(self, other, program, "file", argc, r, a);
}

const RoutineEntry kCodeRoutines[] = {
    {"execute_string", FExecuteString},
    {"execute_file", FExecuteFile},
};

}  // namespace

void BindCodeFunctions() {
  for (const RoutineEntry& e : kCodeRoutines) BindFunction(e.name, e.routine);
  BindVariableFunctions();
}

}  // namespace zr
