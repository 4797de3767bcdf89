# Checks that the engine (the folders below app/) only computes: none of its
# files pumps the window system's events, shows a box or repaints. A run
# reports through its observer and its outcome; the front ends show.
#
#   cmake -DSOURCE_DIR=<src> -P check-engine-quiet.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
set(engine_folders platform store fft mp mul calc)
# What showing looks like in a source file: a window system's header, an
# event pump, a message box, a repaint.
set(forbidden
  "#include[ \t]*<Q"
  "#include[ \t]*<(gtk|X11|SDL)"
  "processEvents"
  "DispatchWaitingMessage"
  "PumpMessages"
  "ShowMessage"
  "MessageBox"
  "Repaint"
  "repaint\\("
  "QApplication"
  "QCoreApplication")

set(violations "")
set(checked 0)
foreach(folder ${engine_folders})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.inc)
  foreach(path ${files})
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${path} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      # Comments may speak of these things; code may not do them.
      string(REGEX REPLACE "//.*$" "" code "${line}")
      foreach(pattern ${forbidden})
        if(code MATCHES "${pattern}")
          file(RELATIVE_PATH relative ${SOURCE_DIR} ${path})
          string(APPEND violations "  src/${relative}:${number} (${folder}) shows: ${code}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no engine source files found under ${SOURCE_DIR}")
endif()
if(violations)
  message(FATAL_ERROR "The engine shows instead of reporting:\n${violations}")
endif()
message(STATUS "${checked} engine files checked: none pumps events, shows a box or repaints")
