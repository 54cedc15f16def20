# Runs windows_gui_host (a GUI program, as a game client is) under Wine with a plugin library and
# checks what the library did, from the program's output and Wine's own traces.
#   cmake -DRUN=wine-run -DHOST=windows_gui_host.exe -DPLUGIN=plugin.dll -DMODE=fatal|unload|exit
#         -DTRACE=scratch-file -P windows_gui_host_test.cmake
#
# fatal: the plugin refuses the host's version. The process ends with status 3 after the report
#   and the host's SIGABRT handler, the report names the thread as the system runtime's "%p"
#   prints it, and the runtime's abort() (which shows a modal box in a GUI program) is never
#   called: Wine traces each call of it on the msvcrt channel.
# unload: freed while the process goes on, the plugin unregisters its four event-tracing providers
#   as it is detached.
# exit: detached because the process exits, the plugin calls into no other library under the
#   loader's lock: no unregistration.
cmake_minimum_required(VERSION 3.25)

function(run_host debug)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=${debug} ${RUN} ${HOST} ${MODE} ${PLUGIN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# Wine's relay trace shows every call between modules, tens of megabytes of it: it goes to the file
# TRACE, and only the plugin's detach notification and its calls of the event-tracing functions
# are kept.
function(run_host_traced)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=+relay sh -c "exec \"$@\" 2>\"${TRACE}\"" sh
                          ${RUN} ${HOST} ${MODE} ${PLUGIN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out TIMEOUT 100)
  execute_process(COMMAND grep -E "reason=PROCESS_DETACH|Call ntdll[.]EtwEvent(Unr|R)egister[(]" ${TRACE}
                  OUTPUT_VARIABLE err)
  file(REMOVE ${TRACE})
  get_filename_component(plugin "${PLUGIN}" NAME)
  string(REGEX MATCHALL "[^\n]*(${plugin}\",reason=PROCESS_DETACH|EtwEvent)[^\n]*\n" kept "${err}")
  string(JOIN "" err ${kept})
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(fail what)
  message(FATAL_ERROR "${what}\nstatus: ${status}\n--- standard output:\n${out}\n--- standard error (last 4000 bytes):\n${tail}")
endfunction()

function(expect_in text pattern what)
  if(NOT text MATCHES "${pattern}")
    fail("${what}")
  endif()
endfunction()

if(MODE STREQUAL "fatal")
  run_host("trace+msvcrt")
elseif(MODE MATCHES "^(unload|exit)$")
  run_host_traced()
else()
  message(FATAL_ERROR "MODE must be fatal, unload or exit, not '${MODE}'")
endif()
string(LENGTH "${err}" length)
set(tail "${err}")
if(length GREATER 4000)
  math(EXPR from "${length} - 4000")
  string(SUBSTRING "${err}" ${from} -1 tail)
endif()

if(MODE STREQUAL "fatal")
  if(NOT status EQUAL 3)
    fail("expected the process to end with status 3")
  endif()
  if(NOT out MATCHES "thread ([0-9A-F]+)\n")
    fail("the host found no thread whose id has a hex letter")
  endif()
  set(thread "${CMAKE_MATCH_1}")
  get_filename_component(program "${HOST}" NAME)
  string(FIND "${err}" "${program}(${thread}):  ERROR| Assertion failed!" at)
  if(at EQUAL -1)
    fail("expected the report on standard error, from ${program}(${thread})")
  endif()
  expect_in("${err}" "Expression: ALE-EECF0606" "expected the report to name the code ALE-EECF0606")
  expect_in("${out}" "host's SIGABRT handler ran\n$" "expected the host's SIGABRT handler to run last")
  if(err MATCHES "msvcrt:abort")
    fail("the C runtime's abort() was called: a GUI program shows its modal box")
  endif()
  if(NOT err MATCHES "trace:msvcrt:")
    fail("Wine traced nothing on the msvcrt channel, so a call of abort() would go unseen")
  endif()
else()
  set(expected_out "loaded\n")
  set(detach "res=0*1[)]")  # the process is exiting
  set(unregistrations 0)
  if(MODE STREQUAL "unload")
    set(expected_out "loaded\nunloaded\n")
    set(detach "res=0+[)]")  # FreeLibrary
    set(unregistrations 4)
  endif()
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected_out)
    fail("expected the plugin ${expected_out}")
  endif()
  string(REGEX MATCHALL "EtwEventRegister" registered "${err}")
  list(LENGTH registered registrations)
  if(NOT registrations EQUAL 4)
    fail("expected the plugin to register its four providers as it loads")
  endif()
  # The unregistrations that come after the detach notification.
  string(FIND "${err}" "reason=PROCESS_DETACH" at)
  if(at EQUAL -1 OR NOT err MATCHES "reason=PROCESS_DETACH,${detach}")
    fail("expected the plugin's detach notification, with ${detach}")
  endif()
  string(SUBSTRING "${err}" ${at} -1 after)
  string(REGEX MATCHALL "EtwEventUnregister" unregistered "${after}")
  list(LENGTH unregistered count)
  if(NOT count EQUAL unregistrations)
    fail("expected ${unregistrations} providers unregistered at the detach, not ${count}")
  endif()
endif()
