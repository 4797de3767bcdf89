# Checks that the folders under src/ depend one way only: a file may include
# headers of its own folder and of the folders below it, never of a folder
# above it or beside it. The order, lowest first:
#
#   platform < store < fft < mp < mul < calc < app < cli, gui
#
# (cli and gui are two front ends on the same level; neither includes the
# other.) Since every include points strictly downwards, the folders cannot
# form a cycle.
#
#   cmake -DSOURCE_DIR=<src> -P check-layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(rank_platform 0)
set(rank_store 1)
set(rank_fft 2)
set(rank_mp 3)
set(rank_mul 4)
set(rank_calc 5)
set(rank_app 6)
set(rank_cli 7)
set(rank_gui 7)

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(violations "")
set(checked 0)
foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  if(NOT DEFINED rank_${folder})
    string(APPEND violations "  src/${folder}/ has no place in the order of layers\n")
    continue()
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.inc)
  foreach(path ${files})
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*$" "\\1" target "${line}")
      if(target STREQUAL folder)
        continue()
      endif()
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
      if(NOT DEFINED rank_${target})
        string(APPEND violations "  src/${shown} includes ${target}/, which is not a layer\n")
      elseif(NOT rank_${target} LESS rank_${folder})
        string(APPEND violations "  src/${shown} (${folder}) includes ${target}/, which is not below it\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the order of layers:\n${violations}")
endif()
message(STATUS "${checked} files follow the order of layers")
