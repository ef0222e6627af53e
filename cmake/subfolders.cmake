# korvane_add_subfolders(): adds every subfolder of the current folder that
# has a CMakeLists.txt, so a new helper, tool, benchmark or fuzz target needs
# no edit of its parent folder.
function(korvane_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
