# Guest programs for the emulated console, built with the mipsel cross compiler
# and converted to PS-X EXE by our elf2exe tool.
#
#   add_guest_program(NAME source.c [more.S ...])  ->  ${ZT_GUEST_DIR}/NAME.exe, target guest_NAME
find_program(ZT_MIPS_CC mipsel-linux-gnu-gcc REQUIRED)
set(ZT_GUEST_DIR ${CMAKE_BINARY_DIR}/guest)
set(ZT_GUEST_FLAGS -march=r3000 -mno-abicalls -fno-pic -G0 -msoft-float -nostdlib -ffreestanding
    -fno-builtin -fno-pie -O2 -mno-llsc -Wall)
set(ZT_GUEST_RUNTIME_DIR ${CMAKE_SOURCE_DIR}/tests/guest/runtime)
set(ZT_GUEST_ALL_TARGETS "" CACHE INTERNAL "")

function(add_guest_program name)
  set(objects "")
  set(sources ${ARGN} ${ZT_GUEST_RUNTIME_DIR}/crt0.S ${ZT_GUEST_RUNTIME_DIR}/bios.S ${ZT_GUEST_RUNTIME_DIR}/irq.c)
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
    COMMAND ${ZT_MIPS_CC} ${ZT_GUEST_FLAGS} -no-pie -static -Wl,--build-id=none -T ${ZT_GUEST_RUNTIME_DIR}/guest.ld -o ${elf} ${objects} -lgcc
    COMMAND elf2exe ${elf} ${exe}
    DEPENDS ${objects} ${ZT_GUEST_RUNTIME_DIR}/guest.ld elf2exe
    COMMENT "guest link ${name}.exe" VERBATIM)
  add_custom_target(guest_${name} ALL DEPENDS ${exe})
  set(ZT_GUEST_ALL_TARGETS ${ZT_GUEST_ALL_TARGETS} guest_${name} CACHE INTERNAL "")
endfunction()
