# The layout check on small trees written into WORK_DIR: a tree that keeps the table passes, and
# each include that breaks it fails the check with its file, line and rule.
#   cmake -DCHECK=<check_includes.cmake> -DWORK_DIR=<empty folder to use> -P check_table_test.cmake
cmake_minimum_required(VERSION 3.25)

# Writes the files of one case (path, text, path, text, ...) into a fresh tree, checks it and
# compares the outcome: PASS, or FAIL and a text the failure names.
function(check_case name expected message)
  set(tree "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${tree}")
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files path text)
    file(WRITE "${tree}/${path}" "${text}")
  endwhile()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE_RECURSE "${tree}")
  # The message wraps no line of its own but indents it; compare with the blanks squeezed.
  string(REGEX REPLACE "[ \t\n]+" " " out "${out}")
  if(expected STREQUAL "PASS" AND NOT result EQUAL 0)
    string(APPEND failures "${name}: the check failed on a tree that keeps the table:\n${out}\n")
  elseif(expected STREQUAL "FAIL")
    string(FIND "${out}" "${message}" at)
    if(result EQUAL 0)
      string(APPEND failures "${name}: the check passed\n")
    elseif(at LESS 0)
      string(APPEND failures "${name}: the failure does not say \"${message}\":\n${out}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

if(NOT CHECK OR NOT WORK_DIR)
  message(FATAL_ERROR "CHECK and WORK_DIR must be given")
endif()
set(failures "")

check_case(kept PASS ""
  app/main.cpp "#include \"app/loop.h\"\n#include \"ui/menu.h\"\n#include <GLFW/glfw3.h>\n"
  ui/menu.h "#pragma once\n#include \"contracts/menu_service.h\"\n#include \"platform/files.h\"\n#include <vector>\n"
  contracts/menu_service.h "#include \"console/types.h\"\n#include \"protocol/datagram.h\"\n"
  tests/guest/program.c "#include \"guest.h\"\n"
  tests/guest/guest.h "// the guest programs' own header\n"
  .hidden/anything.cpp "#include \"app/main.h\"\n"
  build-any/CMakeCache.txt "# a build tree\n"
  build-any/generated.cpp "#include \"app/main.h\"\n")

check_case(ui_includes_app FAIL
  "ui/menu.cpp:3: #include \"app/loop.h\": ui/ may include contracts, console, platform, protocol, not app/"
  ui/menu.cpp "// The menu.\n#include \"ui/menu.h\"\n#include \"app/loop.h\"\n")

check_case(contracts_include_render FAIL
  "contracts/camera.h:4: # include <render/world.h>: contracts/ may include console, platform, protocol, not render/"
  contracts/camera.h "#pragma once\n#include <vector>\n\n# include <render/world.h>\n")

check_case(platform_includes_console FAIL
  "platform/files.cpp:1: #include \"console/types.h\": platform/ may include nothing but itself, not console/"
  platform/files.cpp "#include \"console/types.h\"\n")

check_case(relative_path_upwards FAIL
  "console/disc/disc.cpp:2: #include \"../../online/net.h\": console/ may include platform, protocol, not online/"
  console/disc/disc.cpp "#include \"console/disc/disc.h\"\n#include \"../../online/net.h\"\n"
  console/disc/disc.h "#pragma once\n"
  online/net.h "#pragma once\n")

check_case(folder_without_a_row FAIL
  "extras/: a folder with sources that the layout table has no row for"
  extras/tool.cpp "int main() { return 0; }\n")

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the layout check passes a kept tree and names every broken rule")
