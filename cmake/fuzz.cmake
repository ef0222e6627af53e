# korvane_add_fuzz_target(NAME SOURCES src... LIBS lib... [CORPUS dir])
#
# With KORVANE_FUZZ the target is a libFuzzer binary. Without it the same
# source is linked to a small replayer that feeds each file named on the
# command line to LLVMFuzzerTestOneInput, and the seed corpus is run as a
# test, so every crash once found stays fixed.
function(korvane_add_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(KORVANE_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(F_CORPUS)
      add_test(NAME ${name}_corpus
        COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DCORPUS=${F_CORPUS}
                -P ${PROJECT_SOURCE_DIR}/cmake/replay_corpus.cmake)
    endif()
  endif()
endfunction()
