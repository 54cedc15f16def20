# Fails unless match.* and big.* in INPUTS decode, with CODEC (mox-codec), to the same value in
# JSON, YAML and MessagePack.
#   cmake -DCODEC=mox-codec -DINPUTS=dir -P inputs_agree.cmake
foreach(input match big)
  set(first "")
  foreach(encoding json yaml msgpack)
    execute_process(COMMAND ${CODEC} decode --from ${encoding} ${INPUTS}/${input}.${encoding}
                    RESULT_VARIABLE status OUTPUT_VARIABLE value ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${input}.${encoding} does not decode: ${error}")
    endif()
    string(LENGTH "${value}" length)
    if(length LESS 20000)
      message(FATAL_ERROR "${input}.${encoding} decodes to ${length} bytes of JSON only")
    endif()
    if(first STREQUAL "")
      set(first "${value}")
    elseif(NOT value STREQUAL first)
      message(FATAL_ERROR "${input}.${encoding} does not carry the value of ${input}.json")
    endif()
  endforeach()
endforeach()
