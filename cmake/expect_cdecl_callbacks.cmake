# Fails unless every function the host calls in the plugin library LIBRARY, a Windows DLL, returns
# with a plain "ret": under the C convention the caller removes the arguments, and a function that
# removed them too ("ret N", the stdcall convention) would leave the host's stack off by N bytes.
# Host and plugin share the convention macro, so no test inside one process can see this.
#   cmake -DLIBRARY=plugin.dll -DOBJDUMP=objdump [-DWITNESS=name] [-DENTRY_ONLY=ON]
#         -P expect_cdecl_callbacks.cmake
# Functions are found by their demangled names in the library's symbol table (every instance of a
# template). A callback added to the framework is added to the list below. WITNESS, on 32-bit
# builds, names a stdcall function of the library that must show "ret N", so that the check cannot
# pass by never reading an operand.
set(callbacks
    "load_mox_end_of_game"
    "AppModule::InitializeCallback[(]"
    "AppModule::ShutdownCallback[(]"
    "AppModule::QueryMemoryStatsCallback[(]"
    "HostModule::DispatchHostEvent<"
    "HostModule::FireTimer[(]"
    "::ReadStream[(]void[*]"
    "::CloseStream[(]void[*]"
    "::ReleaseResponse[(]ApiResponse[*]"
    "::InvokeFunction[(]ApiResponse[*]")
# A library that does not use the framework's callbacks: its entry alone.
if(ENTRY_ONLY)
  set(callbacks "load_mox_end_of_game")
endif()
set(patterns ${callbacks})
if(WITNESS)
  list(APPEND patterns "${WITNESS}")
endif()
list(JOIN patterns "|" any)

# Each function whose name matches, then each of its return instructions.
execute_process(
  COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${LIBRARY}
  COMMAND awk -v "pattern=${any}"
          "/^[0-9a-f]+ </ { name = $0; sub(/^[0-9a-f]+ </, \"\", name); sub(/>:$/, \"\", name); keep = name ~ pattern; if (keep) print \"function\\t\" name; next } keep && /\\tret/ { print \"return\\t\" name \"\\t\" $0 }"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot disassemble ${LIBRARY}:\n${err}")
endif()

set(problems "")
foreach(callback ${callbacks})
  if(NOT out MATCHES "function\t[^\n]*${callback}")
    string(APPEND problems "\n  ${callback}: not found in the library")
  endif()
  string(REGEX MATCHALL "return\t[^\n\t]*${callback}[^\n]*\tret +\\$[^\n]*" popping "${out}")
  foreach(line ${popping})
    string(REPLACE "\t" " " line "${line}")
    string(APPEND problems "\n  ${line}")
  endforeach()
endforeach()
if(WITNESS AND NOT out MATCHES "return\t[^\n\t]*${WITNESS}[^\n]*\tret +\\$")
  string(APPEND problems "\n  ${WITNESS}: no \"ret N\" seen, so none would be")
endif()
if(problems)
  message(FATAL_ERROR "${LIBRARY}: a function the host calls must return with a plain \"ret\":${problems}")
endif()
