# The build option that carries the update key: a release key made by the
# minisign tool, given as its .pub file or as the Base64 text, becomes the
# key the build carries; anything that cannot be a key stops the configure.
#   cmake -DQF_HOST_DIR=<apps/studio/host> -DQF_WORK_DIR=<scratch> -P update_key_option.cmake

if(PROBE)
  # One configure's worth: the key from the options given, or its failure.
  include(${QF_HOST_DIR}/cmake/update_key.cmake)
  qf_update_key(key)
  message("KEY=${key}")
  return()
endif()

function(check what expected actual)
  if(NOT "${expected}" STREQUAL "${actual}")
    message(FATAL_ERROR "${what}: expected [${expected}], got [${actual}]")
  endif()
endfunction()

# Sets key to what a configure with these options carries, result to its exit status, said to its words.
function(probe key_out result_out said_out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROBE=ON -DQF_HOST_DIR=${QF_HOST_DIR} -DQF_REPO_ROOT=${QF_WORK_DIR}
                          ${ARGN} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "KEY=[^\n]*" line "${err}")
  string(REPLACE "KEY=" "" key "${line}")
  set(${key_out} "${key}" PARENT_SCOPE)
  set(${result_out} "${result}" PARENT_SCOPE)
  set(${said_out} "${err}" PARENT_SCOPE)
endfunction()

include(${QF_HOST_DIR}/cmake/update_key.cmake)

# The encoding itself, on the standard's own examples.
foreach(pair "=" "66=Zg==" "666f=Zm8=" "666f6f=Zm9v" "666f6f62=Zm9vYg==" "666f6f6261=Zm9vYmE=" "666f6f626172=Zm9vYmFy"
        "fffefd00=//79AA==")
  string(FIND "${pair}" "=" split)
  string(SUBSTRING "${pair}" 0 ${split} hex)
  math(EXPR rest "${split} + 1")
  string(SUBSTRING "${pair}" ${rest} -1 expected)
  qf_base64("${hex}" got)
  check("Base64 of ${hex}" "${expected}" "${got}")
endforeach()

# A real release key, as README.md says to make one.
file(REMOVE_RECURSE ${QF_WORK_DIR})
file(MAKE_DIRECTORY ${QF_WORK_DIR})
execute_process(COMMAND minisign -G -W -p ${QF_WORK_DIR}/release.pub -s ${QF_WORK_DIR}/release.key
                RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
check("minisign -G" "0" "${made}")
execute_process(COMMAND base64 -w0 ${QF_WORK_DIR}/release.pub OUTPUT_VARIABLE by_base64 RESULT_VARIABLE encoded)
check("base64" "0" "${encoded}")
string(LENGTH "${by_base64}" length)
check("the length of a release key's Base64" "152" "${length}")

probe(key result said -DQUILLFERN_UPDATE_KEY_FILE=${QF_WORK_DIR}/release.pub)
check("the key from its .pub file" "${by_base64}" "${key}")
probe(key result said -DQUILLFERN_UPDATE_KEY_FILE=release.pub)
check("a .pub file relative to the repository's root" "${by_base64}" "${key}")
probe(key result said -DQUILLFERN_UPDATE_KEY=${by_base64})
check("the key given as text" "${by_base64}" "${key}")
probe(key result said)
check("no key: updates are off" "" "${key}")
check("no key is no failure" "0" "${result}")

# What cannot be a key stops the configure, saying why.
foreach(case "-DQUILLFERN_UPDATE_KEY=not a key" "-DQUILLFERN_UPDATE_KEY_FILE=${QF_WORK_DIR}/missing.pub"
        "-DQUILLFERN_UPDATE_KEY=${by_base64};-DQUILLFERN_UPDATE_KEY_FILE=${QF_WORK_DIR}/release.pub")
  probe(key result said ${case})
  if(result EQUAL 0)
    message(FATAL_ERROR "${case} was taken as the key [${key}]")
  endif()
  if(NOT said MATCHES "QUILLFERN_UPDATE_KEY")
    message(FATAL_ERROR "${case} stopped without saying why: ${said}")
  endif()
endforeach()
file(REMOVE_RECURSE ${QF_WORK_DIR})
message(STATUS "the update key option works")
