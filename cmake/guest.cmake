# Guest programs for the emulated console, built with the mipsel cross compiler
# and converted to PS-X EXE by our elf2exe tool.
#
#   add_guest_program(NAME source.c [more.S ...] [LINKER_SCRIPT file.ld] [LINK_OPTIONS ...])
#     ->  ${ZT_GUEST_DIR}/NAME.exe, target guest_NAME
find_program(ZT_MIPS_CC mipsel-linux-gnu-gcc REQUIRED)
set(ZT_GUEST_DIR ${CMAKE_BINARY_DIR}/guest)
set(ZT_GUEST_FLAGS -march=r3000 -mno-abicalls -fno-pic -G0 -msoft-float -nostdlib -ffreestanding
    -fno-builtin -fno-pie -O2 -mno-llsc -Wall)
set(ZT_GUEST_RUNTIME_DIR ${CMAKE_SOURCE_DIR}/tests/guest/runtime)
set(ZT_GUEST_ALL_TARGETS "" CACHE INTERNAL "")

function(add_guest_program name)
  cmake_parse_arguments(G "" "LINKER_SCRIPT" "LINK_OPTIONS" ${ARGN})
  if(NOT G_LINKER_SCRIPT)
    set(G_LINKER_SCRIPT ${ZT_GUEST_RUNTIME_DIR}/guest.ld)
  endif()
  set(objects "")
  set(sources ${G_UNPARSED_ARGUMENTS} ${ZT_GUEST_RUNTIME_DIR}/crt0.S ${ZT_GUEST_RUNTIME_DIR}/bios.S
      ${ZT_GUEST_RUNTIME_DIR}/irq.c ${ZT_GUEST_RUNTIME_DIR}/cdrom.c ${ZT_GUEST_RUNTIME_DIR}/tone.c)
  file(MAKE_DIRECTORY ${ZT_GUEST_DIR}/obj/${name})
  file(GLOB runtime_headers CONFIGURE_DEPENDS ${ZT_GUEST_RUNTIME_DIR}/*.h)
  foreach(src ${sources})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(base ${src} NAME)
    set(obj ${ZT_GUEST_DIR}/obj/${name}/${base}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${ZT_MIPS_CC} ${ZT_GUEST_FLAGS} -I${ZT_GUEST_RUNTIME_DIR} -c ${abs} -o ${obj}
      DEPENDS ${abs} ${runtime_headers}
      COMMENT "guest cc ${base}" VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(elf ${ZT_GUEST_DIR}/${name}.elf)
  set(exe ${ZT_GUEST_DIR}/${name}.exe)
  add_custom_command(OUTPUT ${exe}
    COMMAND ${ZT_MIPS_CC} ${ZT_GUEST_FLAGS} -no-pie -static -Wl,--build-id=none -T ${G_LINKER_SCRIPT}
            ${G_LINK_OPTIONS} -o ${elf} ${objects} -lgcc
    COMMAND elf2exe ${elf} ${exe}
    DEPENDS ${objects} ${G_LINKER_SCRIPT} elf2exe
    COMMENT "guest link ${name}.exe" VERBATIM)
  add_custom_target(guest_${name} ALL DEPENDS ${exe})
  set(ZT_GUEST_ALL_TARGETS ${ZT_GUEST_ALL_TARGETS} guest_${name} CACHE INTERNAL "")
endfunction()
